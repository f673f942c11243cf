#pragma once

#include <QString>
#include <exception>

namespace app {

// The terminal an exchange was tried with.
struct TerminalAddress {
    QString ip;
    int port = 0;
    bool tcp = true;
};

// A failure of the terminal link said in words: what was tried (the address)
// and what to do, never the name of an error type ("The terminal at
// 127.0.0.1:9 refused the connection. Check its address in Settings."). The
// screens and the command line both say a device or network failure through
// it.
QString terminalFailureText(const std::exception& error, const TerminalAddress& address);
// The same for the failure's own words, as the device library gives them
// (type names in front of it are dropped).
QString terminalFailureText(const QString& reason, const TerminalAddress& address);

// The failure's own words without the type names in front of them
// ("ZKNetworkError: ZKNetworkError: Connection refused" gives "Connection
// refused").
QString plainReason(QString reason);

} // namespace app
