/*
 * Collects run times per name in one shared map and prints them as a text report. Scoped objects
 * and static calls end in the same Start_S and Stop_S, which fold each run into running
 * statistics, so single runs are stored only when ResetRange_S asks for a window. The enable flag
 * guards just those two; preparing, clearing, reading and reporting also work while it is off.
 */
#include "util/Profiler.h"
#include "util/Logger.h"
#include "util/TimeDate.h"

#include <cstdio>
#include <cstdlib>

using namespace KelmEngine;

bool CProfiler::m_bEnableProfiling = false;

namespace
{
    // The report's fixed unit: durations are microseconds, printed as seconds.
    const double REPORT_UNIT = 1000000.0;

    CProfiler::Range MakeRange(const std::string& name)
    {
        CProfiler::Range r;
        r.name = name;
        return r;
    }
}

std::map<std::string, CProfiler::Range>& CProfiler::Ranges()
{
    static std::map<std::string, Range> s_ranges;
    return s_ranges;
}

CProfiler::CProfiler(const char* name) : m_name(name)
{
    Start_S(m_name ? m_name : "");
}

CProfiler::~CProfiler()
{
    Stop_S(m_name ? m_name : "");
}

void CProfiler::Start()
{
    Start_S(m_name ? m_name : "");
}

void CProfiler::Stop()
{
    Stop_S(m_name ? m_name : "");
}

void CProfiler::EnableProfiling_S(bool bEnable)
{
    m_bEnableProfiling = bEnable;
}

bool CProfiler::IsProfilingEnabled_S()
{
    return m_bEnableProfiling;
}

void CProfiler::Start_S(const std::string& name)
{
    if (!m_bEnableProfiling)
        return;
    auto& ranges = Ranges();
    auto it = ranges.find(name);
    if (it == ranges.end())
        it = ranges.emplace(name, MakeRange(name)).first;
    Range& r = it->second;
    if (r.started)
        CLogger::GetSingleton().WriteFormated("error: unpaired profiler%s\n", name.c_str());
    r.started = true;
    ++r.count;
    // Taken last here, and first in Stop_S, so that the map lookup and logging stay outside the
    // measured time.
    r.startTime = GetTimeUS();
}

void CProfiler::Stop_S(const std::string& name)
{
    if (!m_bEnableProfiling)
        return;
    int64_t now = GetTimeUS();
    auto& ranges = Ranges();
    auto it = ranges.find(name);
    // Covers a range cleared while running, profiling switched on between start and stop, and the
    // destructor after an explicit Stop.
    if (it == ranges.end() || !it->second.started)
        return;
    Range& r = it->second;
    r.stopTime = now;
    r.started = false;
    int64_t d = r.stopTime - r.startTime;
    if (d < r.minimum)
        r.minimum = d;
    if (d > r.maximum)
        r.maximum = d;
    int64_t n = r.count;
    if (n > 0)
    {
        // Whole microseconds: with an average of 100 after two runs, a third of 130 gives (130 +
        // 200) / 3 = 110. The deviation uses that new average, so the order matters: an old 10
        // becomes (20 + 20) / 3 = 13.
        r.average = (d + (n - 1) * r.average) / n;
        r.deviation = ((n - 1) * r.deviation + std::llabs(d - r.average)) / n;
    }
    // With startFrame 10 and framesWanted 3 set beforehand, runs 10, 11 and 12 are kept.
    if (r.framesWanted > 0 && (int64_t)r.frames.size() < r.framesWanted && r.startFrame >= 0 && n >= r.startFrame)
        r.frames.emplace_back(r.stopTime, r.startTime);
}

void CProfiler::ResetRange_S(const std::string& name, int startFrame, int frameCount)
{
    auto& ranges = Ranges();
    auto it = ranges.find(name);
    if (it == ranges.end())
    {
        Range r = MakeRange(name);
        r.startFrame = startFrame;
        r.framesWanted = frameCount;
        if (frameCount > 0)
            r.frames.reserve((size_t)frameCount);
        ranges.emplace(name, std::move(r));
        return;
    }
    Range& r = it->second;
    // The same start keeps the recorded runs and changes just the limit; a new start drops them.
    // The statistics and the run count are untouched.
    if (r.startFrame != startFrame)
    {
        r.startFrame = startFrame;
        r.frames.clear();
        if (frameCount > 0)
            r.frames.reserve((size_t)frameCount);
    }
    r.framesWanted = frameCount;
}

void CProfiler::Clear_S(const std::string& name)
{
    Ranges().erase(name);
}

const CProfiler::Range* CProfiler::GetRange_S(const std::string& name)
{
    // Map nodes do not move, so the returned pointer stays valid until Clear_S erases the name.
    auto& ranges = Ranges();
    auto it = ranges.find(name);
    return it == ranges.end() ? nullptr : &it->second;
}

void CProfiler::ReportAll_S()
{
    ReportAll_S("perf.txt");
}

void CProfiler::ReportAll_S(const char* filename)
{
    auto& ranges = Ranges();
    if (ranges.empty() || filename == nullptr)
        return;
    FILE* f = fopen(filename, "w+");
    if (f == nullptr)
        return;
    for (auto& kv : ranges)
    {
        Range& r = kv.second;
        // With profiling on, a range still running is ended here so that its current run enters
        // the figures. Stop_S finds and changes entries without adding or erasing them, so the
        // iteration stays valid.
        if (r.started)
            Stop_S(kv.first);
        fprintf(f, "\n<%s>", r.name.c_str());
        fprintf(f, "\nAvg: %.9f    Dev: %.9f    Max: %.9f    Min: %.9f    Total Frames: %d\n",
            r.average / REPORT_UNIT, r.deviation / REPORT_UNIT, r.maximum / REPORT_UNIT, r.minimum / REPORT_UNIT, r.count);
        size_t k = r.frames.size();
        if (k > 0)
        {
            fprintf(f, "\nFrame data at [%d, %d]\n", r.startFrame, r.startFrame + (int)k);
            for (size_t i = 0; i < k; ++i)
                fprintf(f, "%d %f\n", (int)(i + 1), (r.frames[i].first - r.frames[i].second) / REPORT_UNIT);
        }
    }
    fclose(f);
}
