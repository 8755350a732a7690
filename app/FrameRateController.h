#pragma once
#include "core/IAttributeFields.h"

#include <atomic>
#include <string>

namespace KelmEngine
{
/// Turns the clock into time steps for one part of the frame. A controller
/// remembers when it last stepped and, by its kind, reports the step for a new
/// time: 0 means this part of the frame is not due yet. Main thread only, but
/// for the current time (GetTimeSec), which any thread may read.
class CFrameRateController : public IAttributeFields
{
public:
    enum ControllerType
    {
        FRC_NONE = 0,           ///< real elapsed time, capped at the maximum step
        FRC_CONSTANT = 1,       ///< fixed step once more than the minimum interval passed
        FRC_CONSTANT_OR_BELOW = 2, ///< elapsed time capped at the interval
        FRC_FIRSTORDER = 3,     ///< smoothed step
        FRC_SECONDORDER = 4,    ///< (unused) reports the interval
        FRC_BELOW = 5,          ///< elapsed time on a schedule
        FRC_CONSTANT_SCHEDULED = 6, ///< fixed step on a schedule
    };

    /// The four global controllers, by `CGlobals::GetFrameRateController` index.
    enum GlobalIndex
    {
        FRC_RENDER = 0,
        FRC_SIM = 1,
        FRC_IO = 2,
        FRC_GAME = 3,
    };

    explicit CFrameRateController(int kind = FRC_NONE, const char* name = nullptr);
    ~CFrameRateController() override;

    const char* GetAttributeClassName() override { return "CFrameRateController"; }
    int InstallFields(CAttributeClass* pClass, bool bOverride) override;

    /// The step (seconds) for the time (seconds).
    double FrameMove(double time);
    /// FrameMove with last time + delta.
    double FrameMoveDelta(double delta);

    void SetType(int kind) { m_nType = kind; }
    int GetType() const { return m_nType; }

    /// The interval becomes the step; the maximum step is raised to it and the
    /// minimum interval lowered to it where needed.
    void SetConstDeltaTime(double step);

    /// The current time in milliseconds, truncated to int32.
    int GetTime() override;
    /// The current time becomes milliseconds / 1000.
    void SetTime(int milliseconds) override;
    double GetTimeSec() const { return m_fTime; }

    float GetInterval() const { return m_fConstDeltaTime; }
    void SetInterval(float v) { m_fConstDeltaTime = v; }
    float GetMaxDeltaTime() const { return m_fMaxDeltaTime; }
    void SetMaxDeltaTime(float v) { m_fMaxDeltaTime = v; }
    float GetMinDeltaTime() const { return m_fMinDeltaTime; }
    void SetMinDeltaTime(float v) { m_fMinDeltaTime = v; }
    float GetSmoothStep() const { return m_fSmoothStep; }
    void SetSmoothStep(float v) { m_fSmoothStep = v; }
    float GetSmoothLimit() const { return m_fSmoothLimit; }
    void SetSmoothLimit(float v) { m_fSmoothLimit = v; }
    double GetNextTime() const { return m_fNextTime; }
    double GetLastTime() const { return m_fLastTime; }
    double GetElapsedTime() const { return m_fElapsedTime; }
    double GetLastStep() const { return m_fLastStep; }
    void SetLastStep(double v) { m_fLastStep = v; }

    bool IsPaused() const { return m_bPaused; }
    void SetPaused(bool paused) { m_bPaused = paused; }

    const std::string& GetIdentifier() override { return m_sIdentifier; }
    void SetIdentifier(const std::string& name) override { m_sIdentifier = name; }

    static int IsPaused_s(CFrameRateController* c, bool* v) { *v = c->IsPaused(); return 0; }
    static int SetPaused_s(CFrameRateController* c, bool v) { c->SetPaused(v); return 0; }
    static int GetElapsedTime_s(CFrameRateController* c, double* v) { *v = c->GetElapsedTime(); return 0; }

    /// Presets for the rendering, input and simulation controllers.
    static void LoadFRCNormal(float interval = 0.f);
    static void LoadFRCRealtime(float interval = 0.f);
    static void LoadFRCServerMode();
    static void LoadFRCCapture(int fps);

    /// The global controller of an index (see GlobalIndex); null for any other.
    static CFrameRateController* GetGlobal(int index);

private:
    double Report(double step)
    {
        m_fElapsedTime = step;
        return step;
    }

    int m_nType;
    float m_fConstDeltaTime;
    float m_fMaxDeltaTime;
    float m_fMinDeltaTime;
    float m_fSmoothStep;
    float m_fSmoothLimit;
    double m_fNextTime;
    // read from any thread: scripts of every state ask for the game time
    std::atomic<double> m_fTime;
    double m_fLastTime;
    double m_fElapsedTime;
    double m_fLastStep;
    std::string m_sIdentifier;
    bool m_bPaused;
};
} // namespace KelmEngine
