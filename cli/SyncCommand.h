#pragma once

#include "cli/CliArguments.h"
#include "cli/CliContext.h"

#include <QCoroTask>

namespace cli {

// "pelodex-cli sync": with the stored account and terminal settings, fetches
// the staff list, reads the attendance table of every stored terminal (but
// those of --without) side by side, each in its own session (connect, read,
// release, close), merges them by time with a punch found on two terminals
// counted once (mergeTerminalPunches), a terminal's role deciding its
// punches' in/out first, keeps the punches of the range whose user id is a staff
// member's biometric id (and, with --staff, only that staff member's),
// classifies them per staff member and work day as the stored settings say
// (alternation or the terminal's keys, the day start), with the punches
// added by hand (--add, and those kept in the database not uploaded yet),
// prints them with why each is in or out, and uploads them with the range in
// one request unless it is a dry run. Punches with an impossible date are
// held back unless --include-held; days marked as checked whose punches are
// unchanged get no note. The filter and the classification are the very
// functions the home and sync screens use.
//
// Every upload is written to the upload history before it is sent and
// rewritten with its outcome; earlier accepted or unknown uploads to the
// same server and account that share a day and a staff member are named in
// "warning: ..." lines first (on a dry run too; three, then how many more),
// and nothing is held back for them. A history that cannot be read stops the
// upload (exit 1) before the terminal is read; a dry run only warns. While another upload of the
// same store runs (this program or the application), nothing is read or
// sent.
//
// Exit code 0 accepted (or dry run done); 1 with one "error: ..." line when
// no account is stored, another upload runs, the server refuses (its words
// are said), the upload failed before all of it left, a terminal cannot be
// reached or read (each named; nothing is uploaded, a dry run prints
// nothing), or standard output fails before the upload; 3 when the
// outcome is unknown (sent whole, and no answer that says yes or no); 130
// when the user interrupts before the reply came (recorded as unknown once
// the punches were sent). The exit code after an upload is its outcome:
// output that fails afterwards is a "warning: ..." line. Nothing is uploaded
// after a failed read.
inline constexpr int kUnknownOutcomeExitCode = 3;

class SyncCommand {
public:
    SyncCommand(SyncOptions options, CliContext& context);

    QCoro::Task<int> run();

private:
    SyncOptions m_options;
    CliContext& m_context;
};

} // namespace cli
