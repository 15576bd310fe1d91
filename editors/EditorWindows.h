#pragma once

#include "editors/ListWindow.h"

#include <QPointer>
#include <array>

class frmMain;
struct GlobalVars;

// The record list windows behind the main window's Tools menu. Each is
// created on first use, shown modally over the main window, and calls the
// main window's close callback when it unloads.
class EditorWindows final {
public:
    EditorWindows(GlobalVars& g, frmMain& main);
    ~EditorWindows();
    EditorWindows(const EditorWindows&) = delete;
    EditorWindows& operator=(const EditorWindows&) = delete;

    // The window of a kind, created on first use.
    ListWindow& list(ListKind kind);

private:
    GlobalVars& g;
    frmMain& m_main;
    std::array<QPointer<ListWindow>, 3> m_lists;
};
