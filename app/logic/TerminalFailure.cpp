/*
 * Turns the raw text of a device or socket failure into a sentence that names the terminal and
 * often says what to do next. An exception is first reduced to its text; plainReason then strips
 * type names and closing dots, and the result is tried against a table of patterns from top to
 * bottom. The first match picks the sentence, whose placeholders are filled with the address and
 * the reason.
 */
#include "TerminalFailure.h"

#include "device/error/ZKError.h"

#include <QRegularExpression>
#include <array>

namespace app {
namespace {

// A failure is told by the words the device library or the sockets give it;
// the first rule whose pattern occurs in them says it.
struct Rule {
    const char* pattern; // a case-insensitive regular expression
    const char* words;   // %1 the terminal ("127.0.0.1:4370"), %2 the reason, %3 the address alone
};

// The order matters, because a reason can fit several rules and the more telling one has to come
// first. "Can't connect: connection timed out" fits both the timeout rule and the later "can't
// connect" one, and gets the timeout advice. The empty pattern fits everything, so it must stay
// last: a rule put after it would never be reached. Patterns and sentences are decoded as Latin-1,
// so keep them to plain ASCII.
const std::array<Rule, 17> kRules{{
    {"connection refused", "The terminal at %1 refused the connection. Check its address in Settings."},
    {"can't reach device \\(ping",
     "The terminal at %3 did not answer a ping. Check that it is switched on and on the network, and "
     "its address in Settings."},
    {"host unreachable|network unreachable|no route to host|network is unreachable",
     "The terminal at %1 cannot be reached from this computer. Check the network cable or Wi-Fi and "
     "the terminal's address in Settings."},
    {"host not found|not an ipv4 address",
     "\"%3\" is not an address of a terminal. Enter its IPv4 address (such as 192.168.1.201) in Settings."},
    {"connection timed out|socket operation timed out|connect.* timed out",
     "The terminal at %1 did not accept a connection in time. Check that it is switched on and its "
     "address and port in Settings."},
    {"no reply from device within",
     "The terminal at %1 stopped answering (%2). Check its network connection and try again."},
    {"did not finish within",
     "Reading the terminal at %1 took too long (%2). Try again; a large table may need a quieter "
     "network."},
    {"unauthenticated",
     "The terminal at %1 asks for a communication key that Pelodex does not have. Set the terminal's "
     "communication key to 0 in its menu, then connect again."},
    {"refused the session|invalid response|can't connect",
     "The terminal at %1 refused the session. Check that the address and port belong to "
     "a ZKTeco terminal and that no other program is connected to it."},
    {"closed by device|remote host closed|connection reset|reply stream closed",
     "The terminal at %1 closed the connection. Connect again; if it keeps happening, restart the "
     "terminal."},
    {"instance is not connected|session closed|no connection to the terminal",
     "The connection to the terminal at %1 is closed. Connect again."},
    {"can't disconnect|error during disconnection",
     "The terminal at %1 did not confirm the disconnection. It is treated as disconnected; connect again "
     "when needed."},
    {"read cancelled", "Reading the terminal at %1 was cancelled."},
    {"address already in use|permission denied|access denied|network access",
     "This computer did not let Pelodex open a connection to the terminal at %1 (%2). Check the "
     "firewall settings."},
    {"incomplete data|tcp packet|out of range|cut short|damaged|exceeds the limit|could not get size|"
     "can't read sizes|can't free data|not supported|far more than",
     "The terminal at %1 sent a reply that cannot be read (%2). Try again; if it keeps happening, "
     "restart the terminal."},
    {"not a number from 1 to 65535|no terminal address",
     "%2. Enter the terminal's address and port in Settings."},
    {"", "Talking to the terminal at %1 failed: %2. Check its address in Settings and try again."},
}};

QString terminalText(const TerminalAddress& address) {
    return address.port > 0 ? QStringLiteral("%1:%2").arg(address.ip).arg(address.port) : address.ip;
}

} // namespace

QString plainReason(QString reason) {
    // "ZKNetworkError: ", "Error: ", "Error during disconnection: ZKErrorConnection: " …
    static const QRegularExpression zkType(QStringLiteral("(ZK[A-Za-z]*|ReadCancelled|FramingError): "));
    // Removes the names wherever they stand, not just in front: "Error during disconnection:
    // ZKErrorConnection: Broken pipe" becomes "Error during disconnection: Broken pipe" and still
    // fits the disconnection rule.
    reason.remove(zkType);
    reason = reason.trimmed();
    // The sentences put their own punctuation after the reason, so a dot kept here would show up
    // doubled.
    while (reason.endsWith(u'.')) {
        reason.chop(1);
    }
    return reason;
}

QString terminalFailureText(const QString& reason, const TerminalAddress& address) {
    const QString plain = plainReason(reason);
    for (const Rule& rule : kRules) {
        const QRegularExpression pattern(QString::fromLatin1(rule.pattern),
                                         QRegularExpression::CaseInsensitiveOption);
        if (QLatin1String(rule.pattern).isEmpty() || pattern.match(plain).hasMatch()) {
            // The reason goes in last: its own text is never read as a placeholder.
            return QString::fromLatin1(rule.words)
                .replace(QStringLiteral("%1"), terminalText(address))
                .replace(QStringLiteral("%3"), address.ip)
                .replace(QStringLiteral("%2"), plain);
        }
    }
    return plain;
}

QString terminalFailureText(const std::exception& error, const TerminalAddress& address) {
    return terminalFailureText(device::errorText(error), address);
}

} // namespace app
