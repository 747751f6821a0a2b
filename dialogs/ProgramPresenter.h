#pragma once

#include "dialogs/DialogPresenter.h"

// The presenter every window hands its questions and messages to. It shows them in the message
// form and the platform's boxes unless another presenter stands in for the user.
DialogPresenter& programPresenter();

// Questions and messages of the presenter waiting for their answer now.
int dialogsWaiting();

// Puts `presenter` in the place of the user (null gives the place back to the message form);
// returns the presenter it replaced, null for the message form.
DialogPresenter* standInForTheUser(DialogPresenter* presenter);

// The message form and the platform's boxes, whatever stands in: a stand-in that lets the user
// answer hands its calls on to this one.
DialogPresenter& messageFormPresenter();
