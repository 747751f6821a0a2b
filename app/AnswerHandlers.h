#pragma once

class ProgramWindows;
class ResponseDispatcher;

// Every answer of the unit and the part of the program that handles it, in one list that
// reads like the protocol table. Registered once the windows exist; released before they go.
void registerAnswerHandlers(ProgramWindows& windows);
void releaseAnswerHandlers(ResponseDispatcher& dispatcher);
