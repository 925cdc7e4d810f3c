// A logger for tests that keeps every finished line with its level.
#pragma once

#include "Logger.h"

#include <QString>

#include <utility>
#include <vector>

using LoggedLines = std::vector<std::pair<QString, int>>;

class RecordingLogger : public Logger
{
public:
    void WriteLine(const QString &line, int level) override { Lines.emplace_back(line, level); }
    bool Has(const QString &line, int level) const
    {
        for (const auto &entry : Lines) {
            if (entry.first == line && entry.second == level)
                return true;
        }
        return false;
    }

    LoggedLines Lines;
};
