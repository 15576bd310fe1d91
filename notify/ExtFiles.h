#pragma once

#include <QString>

struct GlobalVars;
class TextFileOut;

// The program's text logs and HTML pages. None of these fails towards its
// caller: a file that cannot be written is said in the message log (once per
// file and hour while it keeps failing), no file stays open, and every walk of
// rsEntity leaves the cursor on the record it found it on.

// Appends "kind"<TAB>"name"<TAB>"detail"<TAB><general date> CR LF to LogFile.
// Callers check LogEnabled.
void WriteLogEntry(GlobalVars& g, const QString& kind, const QString& name, const QString& detail);

// The hourly down-time pass: once per clock hour (compared with
// LastExtendedLog), one line per system with ExtendedLog set, appended to
// LogPath + EntityName + ".log", and that system's down-minute count restarted;
// a line that cannot be written leaves its minutes in the count for the next.
void UpdateExtendedLogs(GlobalVars& g);

// Stamps LastHTMLUpdate, then rewrites the status and the log page when a
// database is open and HTMLEnabled is on.
void HTMLStatusUpdate(GlobalVars& g);

// The two pages, HTMLStatus and HTMLLog, each rewritten whole.
void WriteHTMLStatus(GlobalVars& g);
void WriteHTMLLog(GlobalVars& g);

// Copies every line of a header or footer file into the page being written,
// each followed by CR LF. A file that cannot be read is skipped quietly.
void CopyFileIntoOutput(const QString& fileName, TextFileOut& out);
