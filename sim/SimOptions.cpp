/*
 * Turns the command line into SimOptions. describe registers every option, with its help text and
 * default, on a QCommandLineParser, and both helpText and parseOptions build their parser through
 * it, so the help screen and the parsing always agree. parseOptions parses, answers --help, then
 * validates each value in a fixed order and stops at the first bad one with an error text. Along
 * the way seconds become milliseconds, 1-based channels become 0-based, and repeatable options
 * accept comma lists.
 */
#include "sim/SimOptions.h"

#include <QCommandLineParser>
#include <cmath>

namespace sim {

namespace {
// Bounds of --period in seconds, checked before the value is turned into milliseconds.
constexpr double kMinPeriodSeconds = 0.05;
constexpr double kMaxPeriodSeconds = 3600;
// Upper bound of --send-for, one week: 604800 s, or 604800000 ms once converted, which still fits
// an int.
constexpr double kMaxSendForSeconds = 7 * 24 * 3600;

// Shown at the top of the help text; the source text holds non-ASCII letters, so describe decodes
// it with fromUtf8.
const char* const kDescription =
    R"(Plays one ВТ-2М processing unit on a serial line, for working on the PC program without
hardware. It answers the PC's requests the way the unit does (configuration blocks, signatures,
clock, firmware information, address change, measurement requests) and, while in active mode
and measuring, sends one measurement record per connected channel every period.

The line is either a new pseudo-terminal (the default) or a real serial port, 9600 baud 8N1
without flow control, for a null-modem cable to the PC. The program prints the device in use
when it is ready; with --link the symbolic link exists from that moment on and is removed
again on exit (also on Ctrl+C or SIGTERM).

The unit starts with the PC's default blocks: sensor p on channel p, unit constants 256, 5000,
0, 0, 0, 45, 45, 45, 0, 0, all relays 0x80, set-points 5/20/30 % and the default sensor
constants for every sensor address, its clock on the host's local time, active and measuring.

Example:
  vt2m-sim --link /tmp/bo-unit --verbose
  then open /tmp/bo-unit as the COM port in the PC program.)";

// The long option names in one place, so that describe registers them and parseOptions reads
// values under exactly the same strings.
struct Names
{
    QString link = QStringLiteral("link");
    QString port = QStringLiteral("port");
    QString address = QStringLiteral("address");
    QString period = QStringLiteral("period");
    QString noSignal = QStringLiteral("no-signal");
    QString dropRate = QStringLiteral("drop-rate");
    QString badLrcRate = QStringLiteral("bad-lrc-rate");
    QString noiseRate = QStringLiteral("noise-rate");
    QString chunked = QStringLiteral("chunked");
    QString seed = QStringLiteral("seed");
    QString verbose = QStringLiteral("verbose");
    QString passive = QStringLiteral("passive");
    QString countLog = QStringLiteral("count-log");
    QString sendFor = QStringLiteral("send-for");
    QString noAnswer = QStringLiteral("no-answer");
    QString moreUnits = QStringLiteral("more-units");
};

// Options given a value name take a value, and those with a fourth entry have a default, so
// parser.value returns it even when the option is absent (address "225", period "2", the rates
// "0").
void describe(QCommandLineParser& parser, const Names& n)
{
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    parser.addOptions({
        {n.link,
         QStringLiteral("Create a pseudo-terminal and keep a symbolic link to it at <path> (an old link "
                        "there is replaced). Without --link and --port the pseudo-terminal's own name is "
                        "printed."),
         QStringLiteral("path")},
        {n.port, QStringLiteral("Use the real serial port <device> instead of a pseudo-terminal."),
         QStringLiteral("device")},
        {n.address,
         QStringLiteral("The unit's address, 0..255 (default 225). Requests to other "
                        "addresses are ignored."),
         QStringLiteral("n"), QStringLiteral("225")},
        {n.period,
         QStringLiteral("Seconds between two rounds of unasked measurement records "
                        "(default 2; fractions allowed)."),
         QStringLiteral("seconds"), QStringLiteral("2")},
        {n.noSignal,
         QStringLiteral("Channel 1..8 whose sensor gives no signal; repeat the option or "
                        "give a comma list (3,5)."),
         QStringLiteral("channels")},
        {n.dropRate, QStringLiteral("Fraction 0..1 of frames (answers and records) never sent."),
         QStringLiteral("fraction"), QStringLiteral("0")},
        {n.badLrcRate, QStringLiteral("Fraction 0..1 of frames sent with a wrong LRC."),
         QStringLiteral("fraction"), QStringLiteral("0")},
        {n.noiseRate, QStringLiteral("Fraction 0..1 of frames preceded by 1..8 noise bytes (never ':')."),
         QStringLiteral("fraction"), QStringLiteral("0")},
        {n.chunked, QStringLiteral("Write frames in small random pieces with pauses of up to 15 ms.")},
        {n.seed,
         QStringLiteral("Seed of the readings and the faults, for repeatable runs "
                        "(default: random, shown with --verbose)."),
         QStringLiteral("n")},
        {n.verbose, QStringLiteral("Print every request and answer in readable form to stderr.")},
        {n.passive, QStringLiteral("Start with active mode off: records only on request (code 52) "
                                   "until the PC switches it on.")},
        {n.countLog,
         QStringLiteral("Keep in <file> how many measurement records were sent per channel and how many "
                        "of them went out intact (neither dropped nor with a bad LRC): a heading line, then "
                        "'channel TAB sent TAB intact' for channels 1..8, rewritten after every round. "
                        "Output thrown away unread starts the counts again."),
         QStringLiteral("file")},
        {n.noAnswer,
         QStringLiteral("Function codes (decimal) whose requests are never answered; repeat the option "
                        "or give a comma list (64,67)."),
         QStringLiteral("codes")},
        {n.moreUnits,
         QStringLiteral("Addresses 0..255 of further units on the same line; repeat the option or give a "
                        "comma list (1,2). They answer requests to their address with the default blocks "
                        "and send no records by themselves."),
         QStringLiteral("addresses")},
        {n.sendFor,
         QStringLiteral("Stop the unasked records after <seconds> and keep answering requests "
                        "(default: never stop)."),
         QStringLiteral("seconds")},
    });
}

// Parses a rate; the negated range test also rejects NaN, since every comparison with NaN is
// false. "0.25" gives 0.25, "1.5" gives nullopt.
std::optional<double> fraction(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= 0.0 && value <= 1.0))
        return std::nullopt;
    return value;
}
} // namespace

// A throwaway parser used only to render the help screen.
QString helpText()
{
    QCommandLineParser parser;
    describe(parser, Names{});
    return parser.helpText();
}

// On the first failing check only error is set and the function returns; the options filled in
// before that check stay in the result.
OptionsResult parseOptions(const QStringList& arguments)
{
    const Names n;
    QCommandLineParser parser;
    describe(parser, n);
    OptionsResult result;
    // Unknown options and options missing their value end here with the parser's own message.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Help is answered before any value is validated, so --help together with a bad --period still
    // shows help.
    if (parser.isSet(QStringLiteral("help"))) {
        result.helpRequested = true;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return result;
    }

    SimOptions& o = result.options;
    o.linkPath = parser.value(n.link);
    o.portName = parser.value(n.port);
    // Both a link and a port are refused; with neither, a pseudo-terminal without a link is used.
    if (!o.linkPath.isEmpty() && !o.portName.isEmpty()) {
        result.error = QStringLiteral("give either --link or --port, not both");
        return result;
    }
    // Catches an explicitly empty value such as --link= that the test above cannot tell from an
    // absent option.
    if (parser.isSet(n.link) && o.linkPath.isEmpty()) {
        result.error = QStringLiteral("--link needs a path");
        return result;
    }
    if (parser.isSet(n.port) && o.portName.isEmpty()) {
        result.error = QStringLiteral("--port needs a device");
        return result;
    }

    bool ok = false;
    // The default "225" is returned when --address is absent, so there is always text to parse.
    const int address = parser.value(n.address).toInt(&ok);
    if (!ok || address < 0 || address > 255) {
        result.error = QStringLiteral("--address must be 0..255, not '%1'").arg(parser.value(n.address));
        return result;
    }
    o.address = quint8(address);

    const double period = parser.value(n.period).toDouble(&ok);
    if (!ok || !(period >= kMinPeriodSeconds && period <= kMaxPeriodSeconds)) {
        result.error = QStringLiteral("--period must be %1..%2 seconds, not '%3'")
                           .arg(kMinPeriodSeconds)
                           .arg(kMaxPeriodSeconds)
                           .arg(parser.value(n.period));
        return result;
    }
    // Rounded to the nearest millisecond: 0.05 s gives 50 ms, 2.5 s gives 2500 ms.
    o.periodMs = int(std::lround(period * 1000));

    // Each occurrence may be a comma list with empty items skipped: --no-signal 3,5 --no-signal 7
    // stores 0-based channels 2, 4 and 6; duplicates are kept.
    for (const QString& list : parser.values(n.noSignal)) {
        for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int channel = item.trimmed().toInt(&ok);
            if (!ok || channel < 1 || channel > 8) {
                result.error = QStringLiteral("--no-signal takes channels 1..8, not '%1'").arg(item);
                return result;
            }
            o.noSignalChannels.push_back(channel - 1);
        }
    }

    // Binds each rate option to the field it fills by reference, so one loop validates all three;
    // their "0" defaults make an absent option a zero rate.
    const struct
    {
        const QString& name;
        double& target;
    } rates[] = {{n.dropRate, o.faults.drop}, {n.badLrcRate, o.faults.badLrc}, {n.noiseRate, o.faults.noise}};
    for (const auto& rate : rates) {
        const std::optional<double> value = fraction(parser.value(rate.name));
        if (!value) {
            result.error = QStringLiteral("--%1 must be a fraction 0..1, not '%2'")
                               .arg(rate.name, parser.value(rate.name));
            return result;
        }
        rate.target = *value;
    }
    o.faults.chunked = parser.isSet(n.chunked);

    // Set only when given; toUInt rejects negative numbers and anything past 4294967295.
    if (parser.isSet(n.seed)) {
        const uint seed = parser.value(n.seed).toUInt(&ok);
        if (!ok) {
            result.error = QStringLiteral("--seed must be a whole number 0..4294967295");
            return result;
        }
        o.seed = seed;
    }
    o.verbose = parser.isSet(n.verbose);
    o.passive = parser.isSet(n.passive);
    o.countLogPath = parser.value(n.countLog);
    // No default: without the option sendForMs is not assigned here; when given, 0.5 s becomes 500
    // ms.
    if (parser.isSet(n.sendFor)) {
        const double seconds = parser.value(n.sendFor).toDouble(&ok);
        if (!ok || !(seconds > 0 && seconds <= kMaxSendForSeconds)) {
            result.error = QStringLiteral("--send-for must be more than 0 and at most %1 seconds, not '%2'")
                               .arg(kMaxSendForSeconds)
                               .arg(parser.value(n.sendFor));
            return result;
        }
        o.sendForMs = int(std::lround(seconds * 1000));
    }

    // The same reference pattern for the two byte lists: --no-answer 64,67 stores codes 64 and 67,
    // --more-units 1,2 stores addresses 1 and 2, and any item outside 0..255 ends parsing with the
    // option's name in the error.
    const struct
    {
        const QString& name;
        std::vector<quint8>& target;
    } byteLists[] = {{n.noAnswer, o.unansweredCodes}, {n.moreUnits, o.moreUnits}};
    for (const auto& list : byteLists) {
        for (const QString& values : parser.values(list.name)) {
            for (const QString& item : values.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const int value = item.trimmed().toInt(&ok);
                if (!ok || value < 0 || value > 255) {
                    result.error = QStringLiteral("--%1 takes numbers 0..255, not '%2'").arg(list.name, item);
                    return result;
                }
                list.target.push_back(quint8(value));
            }
        }
    }
    // Reached only when every check passed; error is never assigned on this path.
    return result;
}

} // namespace sim
