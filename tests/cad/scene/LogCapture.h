#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cad/scene/Logger.h"

namespace cadtest
{
/// Installs a callback on every level of the CAD log for its lifetime and keeps what it hears.
class LogCapture
{
public:
    LogCapture()
    {
        for (auto level : {qeloce::Logger::LEVEL_INFO, qeloce::Logger::LEVEL_WARN, qeloce::Logger::LEVEL_ERROR})
            qeloce::Logger::set(level, [this](qeloce::Logger::Level l, const char* text) {
                records.emplace_back(l, text);
            });
    }
    ~LogCapture()
    {
        for (auto level : {qeloce::Logger::LEVEL_INFO, qeloce::Logger::LEVEL_WARN, qeloce::Logger::LEVEL_ERROR})
        {
            qeloce::Logger::set(level, qeloce::Logger::Callback());
            qeloce::Logger::setEnabled(level, true);
        }
    }

    /// The texts of the records at one level.
    std::vector<std::string> texts(qeloce::Logger::Level level) const
    {
        std::vector<std::string> out;
        for (const auto& r : records)
        {
            if (r.first == level)
                out.push_back(r.second);
        }
        return out;
    }

    std::vector<std::pair<qeloce::Logger::Level, std::string>> records;
};
} // namespace cadtest
