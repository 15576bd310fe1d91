#pragma once

#include <QString>

// Blanks only, unlike QString::trimmed: a tab or line break at either end
// stays part of the text, so the checks that follow can refuse it.
inline QString TrimBlanks(const QString& s) {
    qsizetype from = 0, to = s.size();
    while (from < to && s[from] == u' ')
        ++from;
    while (to > from && s[to - 1] == u' ')
        --to;
    return s.mid(from, to - from);
}
