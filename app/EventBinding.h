#pragma once
#include "app/EventIds.h"
#include "app/Portability.h"
#include "core/IObject.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace KelmEngine
{
/// The input message record that bindings are tested against.
struct tagMSG
{
    void* hwnd;
    uint32_t message; ///< the event id
    uint32_t wParam;
    int32_t lParam;   ///< key state (bit 0x80 while down) or wheel delta
    uint32_t time;    ///< milliseconds
    tagPOINT pt;
};

/// The script (file and code) that an event id of a binding runs.
struct SimpleScript
{
    std::string sFile;
    std::string sCode;
};

/// Decides which input events a receiver (a GUI control class, the root scene,
/// the camera) reacts to, which ids count as which other ids, and which script
/// runs for an id. The mapping table (one bit row of 512 targets per id, so a
/// mapping check is one bit test) is shared copy-on-write between clones. Bindings are not reference counted: Release deletes at once.
/// Main thread only.
class CEventBinding : public IObject
{
public:
    enum { MAX_EVENT_ID = 512, SCANCODE_TABLE_SIZE = 241 };
    using EventTable = std::array<std::bitset<MAX_EVENT_ID>, MAX_EVENT_ID>;

    CEventBinding();
    CEventBinding(const CEventBinding& other);
    CEventBinding& operator=(const CEventBinding& other);
    ~CEventBinding() override;

    int Release() override;
    void Clone(IObject* target) const override;
    IObject* Clone() const override;
    bool Equals(const IObject* obj) const override;

    /// Builds the name tables, the scan-code table and the default binding.
    static void StaticInit();
    static void InitMsg(tagMSG* msg, unsigned int time, unsigned int message, tagPOINT& point);
    /// 0 for a name that is not in the table.
    static int StringToEventValue(const std::string& name);
    /// "EM_NONE" for an id without a name.
    static const std::string& EventValueToString(int id);
    /// The default binding that GUI controls start from; made by StaticInit
    /// when it does not exist yet.
    static CEventBinding* GetDefaultBinding();

    static std::unordered_map<std::string, int> StringToEventTable;
    static std::unordered_map<int, std::string> EventToStringTable;
    static int32_t ScancodeToKeyTable[SCANCODE_TABLE_SIZE];

    /// Own table with every id mapping only to itself; enables every id
    /// unless disableAll is set, which disables every id.
    void InitEventMappingTable(bool disableAll = false);
    void DefaultMap_Control();
    void DefaultMap_Mouse();
    void DefaultMap_Text();

    void MapEvent(int from, int to);
    void UnmapEvent(int from, int to);
    /// Whether an event of id from counts as id to. Throws std::out_of_range
    /// for ids outside 0 to 511.
    bool IsMapTo(int from, int to) const
    {
        // Checked on every message by every control: two bit tests and a row look-up.
        if (static_cast<unsigned>(from) >= MAX_EVENT_ID || static_cast<unsigned>(to) >= MAX_EVENT_ID)
            return IsMapToOutOfRange(from, to);
        if (!m_pEventEnable[from] || !m_pEventEnable[to])
            return false;
        return from == to || (*m_pEventMappingTable)[from][to];
    }

    /// IsMapTo for ids the caller has checked to lie in 0 to 511.
    bool IsMapToInRange(unsigned from, unsigned to) const
    {
        return m_pEventEnable[from] && m_pEventEnable[to] && (from == to || (*m_pEventMappingTable)[from][to]);
    }

    /// Every id that from counts as: bit to is IsMapTo(from, to). None for an id outside 0 to
    /// 511 or disabled. A handler that asks many questions of one event takes this once.
    std::bitset<MAX_EVENT_ID> TargetsOf(int from) const
    {
        std::bitset<MAX_EVENT_ID> targets;
        TargetsInto(from, targets);
        return targets;
    }
    /// TargetsOf written into a set the caller holds, without a copy of the set.
    void TargetsInto(int from, std::bitset<MAX_EVENT_ID>& out) const
    {
        if (static_cast<unsigned>(from) >= MAX_EVENT_ID || !m_pEventEnable[static_cast<size_t>(from)])
        {
            out.reset();
            return;
        }
        // from is enabled: its own bit goes in after the mask, so that the narrow write comes
        // last and the reads of the set after it are served from the wide writes before it
        out = (*m_pEventMappingTable)[static_cast<size_t>(from)];
        out &= m_pEventEnable;
        out.set(static_cast<size_t>(from));
    }

    /// Whether id is in range and enabled and counts as no other id: TargetsOf(id) is id
    /// alone. Asked of the messages a control gets every frame.
    bool CountsAsItselfOnly(int id) const
    {
        return static_cast<unsigned>(id) < MAX_EVENT_ID && Shape().itselfOnly[static_cast<size_t>(id)];
    }
    /// Whether TargetsOf(id) is id and EM_MOUSE alone (id not EM_MOUSE): the usual mouse
    /// message, asked of every move a control gets.
    bool CountsAsItselfAndMouseOnly(int id) const
    {
        return static_cast<unsigned>(id) < MAX_EVENT_ID && Shape().itselfAndMouseOnly[static_cast<size_t>(id)];
    }
    /// Whether TargetsOf(id) is DefaultMouseTargetsOf(id) for the id of a mouse message
    /// (EM_MOUSE_LEFTDOWN up to EM_MOUSE): the id counts as the default mouse mapping has it,
    /// nothing more or less; for every other id whether it counts as itself only. Asked of
    /// presses and releases.
    bool CountsAsDefaultMouse(int id) const
    {
        return static_cast<unsigned>(id) < MAX_EVENT_ID && Shape().asDefaultMouse[static_cast<size_t>(id)];
    }
    /// What id counts as under DefaultMap_Mouse alone with every id enabled: for a mouse id,
    /// itself, EM_MOUSE, its button and its kind (EM_MOUSE_DOWN for EM_MOUSE_LEFTDOWN, ...).
    /// Only itself for an id that the mouse mapping does not name; none outside 0 to 511.
    static const std::bitset<MAX_EVENT_ID>& DefaultMouseTargetsOf(int id);

    /// What a mouse script text for a message of id names, from the targets of id: MouseTextMove
    /// when it counts as EM_MOUSE_MOVE; otherwise its button in the low bits (1 left, 2 right,
    /// 3 middle, the first of them it counts as) and MouseTextWheel when it counts as
    /// EM_MOUSE_WHEEL. 0 for an id outside 0 to 511. Asked for every mouse script text.
    enum : uint8_t { MouseTextButtonMask = 3, MouseTextWheel = 4, MouseTextMove = 8 };
    uint8_t MouseTextOf(int id) const
    {
        return static_cast<unsigned>(id) < MAX_EVENT_ID ? Shape().mouseText[static_cast<size_t>(id)] : uint8_t(0);
    }

    void EnableEvent(int id);
    void DisableEvent(int id);
    void EnableMouse();
    void DisableMouse();
    void EnableKeyboard();
    void DisableKeyboard();

    void MapEventToScript(int id, const SimpleScript* script);
    void UnmapEventToScript(int id);
    bool HasEventScript(int id) const
    {
        // asked for every mouse message a control handles: a bit test for the ids in range
        return static_cast<unsigned>(id) < MAX_EVENT_ID ? m_scriptIds[static_cast<size_t>(id)] : HasEventScriptOutOfRange(id);
    }
    const SimpleScript* GetEventScript(int id) const;

    /// Whether this binding shares its table with another (for tests and tools).
    bool SharesTableWith(const CEventBinding& other) const { return m_pEventMappingTable == other.m_pEventMappingTable; }

private:
    [[noreturn]] static void ThrowOutOfRange();
    /// HasEventScript for an id outside 0 to 511: a look-up in the script map, kept out of
    /// line so that the bit test inlines into its many callers.
    bool HasEventScriptOutOfRange(int id) const;
    /// Throws std::out_of_range, unless from is in range and disabled (then false).
    bool IsMapToOutOfRange(int from, int to) const;
    /// Takes a private copy of the table when it is shared.
    EventTable& WritableTable();

    /// What the targets of every id look like, worked out from the table and the enabled ids
    /// when first asked after a change: the per-message questions above become one bit test
    /// instead of combining two 512-bit rows.
    struct TargetShape
    {
        std::bitset<MAX_EVENT_ID> itselfOnly;         ///< TargetsOf(id) is {id}
        std::bitset<MAX_EVENT_ID> itselfAndMouseOnly; ///< TargetsOf(id) is {id, EM_MOUSE}, id not EM_MOUSE
        std::bitset<MAX_EVENT_ID> asDefaultMouse;     ///< TargetsOf(id) is DefaultMouseTargetsOf(id)
        std::array<uint8_t, MAX_EVENT_ID> mouseText{}; ///< MouseTextOf(id)
    };
    const TargetShape& Shape() const
    {
        if (!m_shapeValid)
            BuildShape();
        return m_shape;
    }
    void BuildShape() const;
    /// Every change of the table or of the enabled ids calls this.
    void ShapeChanged() { m_shapeValid = false; }

    std::bitset<MAX_EVENT_ID> m_pEventEnable;
    std::shared_ptr<EventTable> m_pEventMappingTable;
    std::map<int, SimpleScript> m_pEventToScript;
    /// The ids from 0 to 511 that m_pEventToScript holds.
    std::bitset<MAX_EVENT_ID> m_scriptIds;
    mutable TargetShape m_shape;
    mutable bool m_shapeValid = false;
};

/// The mouse script prefix of a mouse message, tested against the default binding.
std::string GenerateOnMouseScript(int message, int x, int y);
/// GenerateOnMouseScript's text appended to out (no allocation when out has room).
void AppendOnMouseScript(std::string& out, int message, int x, int y);
/// The most characters GenerateOnMouseScript's text takes.
constexpr size_t OnMouseScriptCapacity = 96;
/// GenerateOnMouseScript's text written at out, which has room for OnMouseScriptCapacity
/// characters (not terminated); returns the end of the text.
char* WriteOnMouseScript(char* out, int message, int x, int y);
/// value in decimal written at out, which has room for 11 characters (not terminated); returns
/// the end of the text. What std::to_chars writes, quicker for the small numbers of script texts.
char* WriteDecimal(char* out, int value);
/// Always "keyboard_key={};".
std::string GenerateOnKeyboardScript(int key);
} // namespace KelmEngine
