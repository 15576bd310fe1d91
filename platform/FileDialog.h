#pragma once

#include <QString>
#include <deque>

// The open-file dialog goes through here, so that tests can answer it: a queued
// file name is taken instead of showing anything, and the request is remembered.
// An empty answer means the operator cancelled.
class FileDialog {
public:
    struct Request {
        QString title;
        // Pairs of description and pattern separated by "|", e.g.
        // "Text Files (*.txt)|*.txt"; the pattern decides what is listed.
        QString filter;
        QString initDir;
    };

    // What actually shows the dialog; the Qt one is installed by the windows layer.
    class Backend {
    public:
        virtual ~Backend() = default;
        // The chosen path, or the empty text when cancelled or failed.
        virtual QString openFile(const Request& request) = 0;
    };

    // The chosen path, or the empty text; without a backend nothing is chosen.
    static QString openFile(const Request& request);
    static void setBackend(Backend* backend);

    // Test hooks.
    static void setNextFileName(const QString& path);
    static const std::deque<Request>& requests();
    static void clearRequests();
};
