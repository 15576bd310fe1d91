/*
 * Answers each open-file request from the queued test file names first, in the order they were
 * set, then from the installed backend, else with the empty text.
 */
#include "platform/FileDialog.h"

namespace {
FileDialog::Backend* g_backend = nullptr;
std::deque<QString> g_next;
std::deque<FileDialog::Request> g_requests;
} // namespace

QString FileDialog::openFile(const Request& request) {
    g_requests.push_back(request);
    // Only the latest 100 requests are kept, so the record cannot grow without bound.
    if (g_requests.size() > 100) g_requests.pop_front();
    if (!g_next.empty()) {
        const QString path = g_next.front();
        g_next.pop_front();
        return path;
    }
    return g_backend ? g_backend->openFile(request) : QString();
}

void FileDialog::setBackend(Backend* backend) {
    g_backend = backend;
}
void FileDialog::setNextFileName(const QString& path) {
    g_next.push_back(path);
}
const std::deque<FileDialog::Request>& FileDialog::requests() {
    return g_requests;
}
void FileDialog::clearRequests() {
    g_requests.clear();
}
