/*
 * Keeps the site's terminals in the local store and gives them back as one list. The first
 * terminal lives in the store's single keys, the others as JSON objects in a stored list, and
 * storedTerminals joins the two with the first at the front. The functions that add, change or
 * remove check the input against that joined list and throw before anything is written. They then
 * set single keys or hand editTerminals a function that works on the list it is given, and end
 * with a save. A terminal's name is its identity, compared without regard to case.
 */
#include "Terminals.h"

#include "app/services/LocalStorageService.h"

#include <stdexcept>

namespace app {
namespace {

using Json = kit::JsonStore::Json;

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// An entry without a text name, with an empty name or without a text address is no terminal. The
// rest may be absent: the port falls back to the default port, "tcp" to the default in
// TerminalSettings and the role to Both. The form of the address is not tested here, so an entry
// whose "ip" is "abc" still counts as a terminal.
std::optional<Terminal> fromJson(const Json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto text = [&entry](const char* key) -> std::optional<QString> {
        const auto it = entry.find(key);
        // The type is tested before the value is taken, because get would throw on a value that is
        // not text. A port written by hand as 5000 without quotes therefore counts as absent.
        if (it == entry.end() || !it->is_string()) {
            return std::nullopt;
        }
        return QString::fromStdString(it->get<std::string>());
    };
    const std::optional<QString> name = text("name");
    const std::optional<QString> ip = text("ip");
    if (!name || name->isEmpty() || !ip) {
        return std::nullopt;
    }
    Terminal terminal;
    terminal.name = *name;
    terminal.settings.ipAddress = *ip;
    terminal.settings.port = text("port").value_or(TerminalSettings::kDefaultPort);
    if (const auto tcp = entry.find("tcp"); tcp != entry.end() && tcp->is_boolean()) {
        terminal.settings.useTcp = tcp->get<bool>();
    }
    // An absent role becomes an empty text, which is no role's name, so absent and unknown roles
    // both end as Both.
    terminal.role = terminalRoleFromName(text("role").value_or(QString())).value_or(TerminalRole::Both);
    return terminal;
}

// The keys must stay the ones fromJson reads, or stored terminals fall back to defaults or are
// passed over. The object is built from nothing, so other keys in an entry changed by hand are
// lost once that entry is edited.
Json toJson(const Terminal& terminal) {
    Json entry = Json::object();
    entry["name"] = terminal.name.toStdString();
    entry["ip"] = terminal.settings.ipAddress.toStdString();
    entry["port"] = terminal.settings.port.toStdString();
    entry["tcp"] = terminal.settings.useTcp;
    entry["role"] = terminalRoleName(terminal.role).toStdString();
    return entry;
}

QString checkedName(const QString& typed) {
    // Trimmed before the tests, so a name of spaces alone counts as empty and "  -x" is refused
    // like "-x".
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        throw std::invalid_argument("a terminal needs a name");
    }
    if (name.startsWith(u'-')) {
        throw std::invalid_argument("a terminal's name cannot begin with \"-\"");
    }
    return name;
}

// A value that is not given is not tested, so an edit of the role alone is not refused over the
// stored address or port. This must run before edited, which does not report a bad port but would
// store it as "0".
void checkAddress(const std::optional<QString>& ip, const std::optional<QString>& port) {
    if (ip && !terminalIpAddress(*ip)) {
        throw std::invalid_argument(
            QStringLiteral("\"%1\" is not an IPv4 address such as 192.168.1.201").arg(*ip).toStdString());
    }
    if (port && !terminalPortNumber(*port)) {
        throw std::invalid_argument(
            QStringLiteral("\"%1\" is not a port from 1 to 65535").arg(*port).toStdString());
    }
}

Terminal edited(Terminal terminal, const TerminalEdit& edit) {
    if (edit.name) {
        terminal.name = checkedName(*edit.name);
    }
    if (edit.ipAddress) {
        // What terminalIpAddress gives back is stored, not the typed text. The typed text would
        // stay only if it were no address, and both callers have refused that through
        // checkAddress.
        terminal.settings.ipAddress = terminalIpAddress(*edit.ipAddress).value_or(*edit.ipAddress);
    }
    if (edit.port) {
        // Stored as the plain decimal digits of the parsed number, whatever the typed text looked
        // like.
        terminal.settings.port = QString::number(terminalPortNumber(*edit.port).value_or(0));
    }
    if (edit.useTcp) {
        terminal.settings.useTcp = *edit.useTcp;
    }
    if (edit.role) {
        terminal.role = *edit.role;
    }
    return terminal;
}

QString noSuchTerminal(const QString& name) {
    return QStringLiteral("there is no terminal named \"%1\" (\"pelodex-cli terminals\" lists them)")
        .arg(name);
}

} // namespace

QString terminalRoleName(TerminalRole role) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a role is added. Both leaves the switch to share the final return.
    switch (role) {
    case TerminalRole::InOnly:
        return QStringLiteral("in");
    case TerminalRole::OutOnly:
        return QStringLiteral("out");
    case TerminalRole::Both:
        break;
    }
    return QStringLiteral("both");
}

std::optional<TerminalRole> terminalRoleFromName(const QString& name) {
    // Compares with terminalRoleName, so the spellings are kept in one place. A new role must join
    // this list too, or its stored name would read as none. The match is exact: "In" gives none.
    for (const TerminalRole role : {TerminalRole::Both, TerminalRole::InOnly, TerminalRole::OutOnly}) {
        if (name == terminalRoleName(role)) {
            return role;
        }
    }
    return std::nullopt;
}

QString terminalRoleText(TerminalRole role) {
    switch (role) {
    case TerminalRole::InOnly:
        return QStringLiteral("in only");
    case TerminalRole::OutOnly:
        return QStringLiteral("out only");
    case TerminalRole::Both:
        break;
    }
    return QStringLiteral("in and out");
}

std::vector<Terminal> storedTerminals(const LocalStorageService& store) {
    std::vector<Terminal> terminals;
    Terminal first;
    first.settings = storedTerminalSettings(store);
    // A blank stored name counts as absent and leaves the default name in place.
    if (const auto name = store.terminalName(); name && !name->trimmed().isEmpty()) {
        first.name = *name;
    }
    first.role = terminalRoleFromName(store.terminalRole().value_or(QString())).value_or(TerminalRole::Both);
    // Added whatever the store holds, so the result is never empty; editTerminal and
    // removeTerminal rely on that when they call front().
    terminals.push_back(first);
    if (const auto list = store.terminals()) {
        for (const Json& entry : *list) {
            // Each entry is compared with those taken so far, so the earlier of two equal names
            // wins: "Gate" followed by "gate" yields only "Gate". An entry named like the first
            // terminal is hidden by it in the same way.
            if (std::optional<Terminal> terminal = fromJson(entry);
                terminal && !findTerminal(terminals, terminal->name)) {
                terminals.push_back(std::move(*terminal));
            }
        }
    }
    return terminals;
}

// Gives a copy, so the result stays usable after the vector has changed or gone. The name sought
// is trimmed: " gate " finds "Gate".
std::optional<Terminal> findTerminal(const std::vector<Terminal>& terminals, const QString& name) {
    for (const Terminal& terminal : terminals) {
        if (sameName(terminal.name, name.trimmed())) {
            return terminal;
        }
    }
    return std::nullopt;
}

void addTerminal(LocalStorageService& store, const Terminal& terminal) {
    Terminal added = terminal;
    added.name = checkedName(terminal.name);
    checkAddress(added.settings.ipAddress, added.settings.port);
    // Runs address and port through the same step as an edit, so both ways store them in the same
    // form. The empty fields leave name, transport and role as they are.
    added = edited(added, TerminalEdit{{}, added.settings.ipAddress, added.settings.port, {}, {}});
    // Looks through the joined list, so the first terminal's name counts as taken too. The
    // function given to editTerminals sees only the list of the others and could not tell.
    if (findTerminal(storedTerminals(store), added.name)) {
        throw std::invalid_argument(
            QStringLiteral("there is a terminal named \"%1\" already").arg(added.name).toStdString());
    }
    const Json entry = toJson(added);
    const std::string name = added.name.toStdString();
    // Again on the list as stored at the write: one added meanwhile under
    // the same name is kept, not doubled.
    store.editTerminals([entry, name](std::optional<Json> list) -> std::optional<Json> {
        // A list that is absent or not an array starts as an empty one, which is how the first
        // added terminal gets its list.
        Json next = list && list->is_array() ? std::move(*list) : Json::array();
        for (const Json& other : next) {
            const auto known = fromJson(other);
            // An entry that fromJson cannot read blocks no name and stays in the list as it is.
            if (known && sameName(known->name, QString::fromStdString(name))) {
                return next;
            }
        }
        next.push_back(entry);
        return next;
    });
    store.save();
}

void editTerminal(LocalStorageService& store, const QString& name, const TerminalEdit& edit) {
    checkAddress(edit.ipAddress, edit.port);
    const std::vector<Terminal> terminals = storedTerminals(store);
    const std::optional<Terminal> found = findTerminal(terminals, name);
    if (!found) {
        throw std::invalid_argument(noSuchTerminal(name).toStdString());
    }
    // Computed before any write, so that a name checkedName refuses throws while the store is
    // still untouched.
    const Terminal next = edited(*found, edit);
    if (edit.name) {
        const std::optional<Terminal> taken = findTerminal(terminals, next.name);
        // A match with the terminal itself is allowed, so "gate" can be renamed to "Gate"; only
        // another terminal's name is refused.
        if (taken && !sameName(taken->name, found->name)) {
            throw std::invalid_argument(
                QStringLiteral("there is a terminal named \"%1\" already").arg(next.name).toStdString());
        }
    }
    // Names are unique in the joined list, so an equal name means this is the first terminal,
    // whose values are in the single keys and not in the list.
    if (sameName(found->name, terminals.front().name)) {
        // The first terminal: only the keys that change are written.
        const TerminalSettingsChange change = changedTerminalSettings(found->settings, next.settings);
        if (change.ipAddress) {
            store.ipAddress(*change.ipAddress);
        }
        if (change.port) {
            store.port(*change.port);
        }
        if (change.useTcp) {
            store.useTcp(*change.useTcp);
        }
        // Compared with regard to case, unlike the lookups, so a change of capitals alone is
        // written as well.
        if (next.name != found->name) {
            store.terminalName(next.name);
        }
        if (next.role != found->role) {
            store.terminalRole(terminalRoleName(next.role));
        }
        store.save();
        return;
    }
    const std::string oldName = found->name.toStdString();
    store.editTerminals([oldName, edit](std::optional<Json> list) -> std::optional<Json> {
        Json next = list && list->is_array() ? std::move(*list) : Json::array();
        for (Json& entry : next) {
            if (const auto known = fromJson(entry);
                known && sameName(known->name, QString::fromStdString(oldName))) {
                // The edit is applied to the entry as it is in the list passed in, not to the copy
                // read above. If only the port is edited, a role stored meanwhile by another
                // process is kept.
                entry = toJson(edited(*known, edit));
                break;
            }
        }
        return next;
    });
    store.save();
}

void removeTerminal(LocalStorageService& store, const QString& name) {
    const std::vector<Terminal> terminals = storedTerminals(store);
    const std::optional<Terminal> found = findTerminal(terminals, name);
    if (!found) {
        throw std::invalid_argument(noSuchTerminal(name).toStdString());
    }
    // The first terminal has no entry in the list that could be taken out, so it is refused before
    // the list is touched.
    if (sameName(found->name, terminals.front().name)) {
        throw std::invalid_argument(QStringLiteral("\"%1\" is the first terminal, which cannot be removed: "
                                                   "change it with \"pelodex-cli terminals edit\"")
                                        .arg(found->name)
                                        .toStdString());
    }
    const std::string oldName = found->name.toStdString();
    store.editTerminals([oldName](std::optional<Json> list) -> std::optional<Json> {
        Json next = Json::array();
        if (list && list->is_array()) {
            for (Json& entry : *list) {
                const auto known = fromJson(entry);
                // Entries that cannot be read are carried over. Each entry of that name goes, not
                // just the first: with "Gate" and "gate" stored, dropping one would bring the
                // hidden other to light.
                if (!known || !sameName(known->name, QString::fromStdString(oldName))) {
                    next.push_back(std::move(entry));
                }
            }
        }
        return next;
    });
    store.save();
}

} // namespace app
