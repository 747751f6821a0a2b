#pragma once

#include "dialogs/ToolDialog.h"
#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorConstBlock.h"
#include "sensorconfig/SensorConstantsFiles.h"
#include "unitconfig/GridBlockExchange.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class BlockGrid;
class LineLink;
class QLabel;
class QPushButton;
class QTabWidget;

// Window "Константы датчиков": one tab per channel, named after the sensor address the
// connection table gives it, with the channel's alarm set-points (codes 53 to 55) and its
// sensor's calibration constants (codes 56 to 58), each in a grid that mirrors the sensor's file.
// The buttons of every tab act on the channel of the active tab, and answers go to the grids of
// the tab that is active when they arrive.
class TSensorConstForm : public ToolDialog
{
    Q_OBJECT
public:
    static constexpr int kChannelCount = SensorAddressTable::kChannelCount;

    TSensorConstForm(LineLink& link, QWidget* mainWindow, SensorAddressTable& sensorAddresses,
                     const QString& workingFolder, std::function<QString()> currentUnitAddress);
    ~TSensorConstForm() override;

    // The menu entry "Константы датчиков": loads everything and shows the window, or says why
    // it cannot.
    void PrepareAndShow();
    // The connection table, then the sensor constants and the set-points of every channel that
    // has a sensor; false when the connection table cannot be had.
    bool PrepareSensorConstForm();
    bool LoadConnectionTable();

    GridBlockExchange& channelExchange() { return *m_channelExchange; }
    GridBlockExchange& sensorExchange() { return *m_sensorExchange; }
    bool LoadChannelConstFile(int sensorAddress);
    bool LoadSensorConstFile(int sensorAddress);

    // Ends the edit in progress in every grid, keeping what was typed.
    void CommitGridEdits();

    // The channel of the active tab, 0 .. 7, and its sensor address.
    int selectedChannel() const;
    int selectedSensorAddress() const;

    void BtnWriteConstChannel1Click();
    void BtnReadConstChannel1Click();
    void BtnSignaturesConstChannel1Click();
    void WriteConstSens1BtnClick();
    void ReadConstSens1BtnClick();
    void SegnaturesConstSens1BtnClick();
    void CloseBtnClick();
    void FormClose();

    // The signatures of the grids as they were when the last signature requests were sent.
    quint16 ChannelConstSignature() const;
    quint16 SensorConstSignature() const;

    QTabWidget* PageControlSens = nullptr;
    std::array<QWidget*, kChannelCount> SensSheet{};
    std::array<QLabel*, kChannelCount> SensAdr{};
    std::array<QTabWidget*, kChannelCount> SensPages{};
    std::array<BlockGrid*, kChannelCount> ConstChannelGrid{};
    std::array<BlockGrid*, kChannelCount> ConstSensorGrid{};
    std::array<QPushButton*, kChannelCount> BtnWriteConstChannel{};
    std::array<QPushButton*, kChannelCount> BtnReadConstChannel{};
    std::array<QPushButton*, kChannelCount> BtnSignaturesConstChannel{};
    std::array<QPushButton*, kChannelCount> WriteConstSensBtn{};
    std::array<QPushButton*, kChannelCount> ReadConstSensBtn{};
    std::array<QPushButton*, kChannelCount> SegnaturesConstSensBtn{};
    QPushButton* CloseBtn = nullptr;

    static QString undefinedCaption();
    static QString undefinedAddressText();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSheet(int channel);
    void bindExchanges(LineLink& link);
    // One pass over the channels: each with a sensor whose file loads shows its address, and
    // its grid takes the texts of the table just loaded.
    void fillFromFiles(const std::array<BlockGrid*, kChannelCount>& grids,
                       const std::function<bool(int sensorAddress)>& load,
                       const std::function<QStringList(const QStringList&)>& loadedTexts);
    void showSensorAddress(int channel, int sensorAddress);
    bool unitAddressUsable() const;
    std::optional<QByteArray> channelReadData();
    QByteArray sensorAddressByte() const;
    QByteArray channelIndexByte() const;
    // The channel a block's hooks work on: while a read answer is handled, the one whose tab sent
    // the request of that code (the active one when none was sent); otherwise the active one.
    int exchangeChannel() const;
    int exchangeSensorAddress() const;
    std::function<void(bool)> answeringHook(std::optional<int>& requestingChannel);
    int say(const QString& text, const QString& caption, int kind);

    QWidget* m_mainWindow = nullptr;
    SensorAddressTable& m_sensorAddresses;
    std::function<QString()> m_currentUnitAddress;
    SensorConstantsFiles m_files;
    ChannelConstTable m_channelConstTable;
    SensorConstTable m_sensorConstTable;
    std::unique_ptr<GridBlockExchange> m_channelExchange;
    std::unique_ptr<GridBlockExchange> m_sensorExchange;
    // The tab whose button sent the last read request of each block.
    std::optional<int> m_channelReadChannel;
    std::optional<int> m_sensorReadChannel;
    std::optional<int> m_answeredChannel;
};
