/*
 * Decides what each input id counts as, which ids are enabled and which script an id runs, and
 * writes the mouse script text from that. A binding holds one set of target ids per id; copies
 * share this table until one of them writes to it. Answers asked often are worked out ahead by
 * BuildShape, so each change to the table or the enabled ids has to call ShapeChanged. StaticInit
 * registers the default binding and fills the name and scan-code tables; GetDefaultBinding runs it
 * when no default is registered.
 */
#include "app/EventBinding.h"

#include "app/EventNames.inc"
#include "core/ObjectManager.h"

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace KelmEngine
{
// Shared by all bindings and empty until StaticInit has run; before that, name lookups give their
// fallbacks.
std::unordered_map<std::string, int> CEventBinding::StringToEventTable;
std::unordered_map<int, std::string> CEventBinding::EventToStringTable;
int32_t CEventBinding::ScancodeToKeyTable[CEventBinding::SCANCODE_TABLE_SIZE];

namespace
{
/// The table that constructed, not yet initialised bindings point to.
const std::shared_ptr<CEventBinding::EventTable>& SharedEmptyTable()
{
    // Sharing one table with no bits set spares each new binding its own allocation. It must never
    // be written to, which WritableTable sees to.
    static const std::shared_ptr<CEventBinding::EventTable> s_empty = std::make_shared<CEventBinding::EventTable>();
    return s_empty;
}

const char* const kDefaultBindingName = "default_CEventBinding";

CEventBinding* RegisteredDefaultBinding()
{
    // asked for every mouse script text: the name, longer than a short string, is made once
    static const std::string name(kDefaultBindingName);
    // The cast also gives null when the name holds an object of another class, and
    // GetDefaultBinding then registers a new default.
    return dynamic_cast<CEventBinding*>(CObjectManager::GetSingleton().GetObject(name));
}

const std::string& NoneName()
{
    static const std::string s_none = "EM_NONE";
    return s_none;
}

bool InRange(int id)
{
    return id >= 0 && id < CEventBinding::MAX_EVENT_ID;
}

struct ScanEntry
{
    int code;
    int id;
};

// StaticInit uses each code as an index without a check, so codes must stay below
// SCANCODE_TABLE_SIZE. Some keys differ from a twin by 0x80: 0x1C is return and 0x9C the numpad's
// enter.
const ScanEntry kScanCodes[] = {
    {0x01, EM_KEY_ESCAPE}, {0x02, EM_KEY_1}, {0x03, EM_KEY_2}, {0x04, EM_KEY_3}, {0x05, EM_KEY_4},
    {0x06, EM_KEY_5}, {0x07, EM_KEY_6}, {0x08, EM_KEY_7}, {0x09, EM_KEY_8}, {0x0A, EM_KEY_9},
    {0x0B, EM_KEY_0}, {0x0C, EM_KEY_MINUS}, {0x0D, EM_KEY_EQUALS}, {0x0E, EM_KEY_BACKSPACE},
    {0x0F, EM_KEY_TAB}, {0x10, EM_KEY_Q}, {0x11, EM_KEY_W}, {0x12, EM_KEY_E}, {0x13, EM_KEY_R},
    {0x14, EM_KEY_T}, {0x15, EM_KEY_Y}, {0x16, EM_KEY_U}, {0x17, EM_KEY_I}, {0x18, EM_KEY_O},
    {0x19, EM_KEY_P}, {0x1A, EM_KEY_LBRACKET}, {0x1B, EM_KEY_RBRACKET}, {0x1C, EM_KEY_RETURN},
    {0x1D, EM_KEY_LCONTROL}, {0x1E, EM_KEY_A}, {0x1F, EM_KEY_S}, {0x20, EM_KEY_D}, {0x21, EM_KEY_F},
    {0x22, EM_KEY_G}, {0x23, EM_KEY_H}, {0x24, EM_KEY_J}, {0x25, EM_KEY_K}, {0x26, EM_KEY_L},
    {0x27, EM_KEY_SEMICOLON}, {0x28, EM_KEY_APOSTROPHE}, {0x29, EM_KEY_GRAVE}, {0x2A, EM_KEY_LSHIFT},
    {0x2B, EM_KEY_BACKSLASH}, {0x2C, EM_KEY_Z}, {0x2D, EM_KEY_X}, {0x2E, EM_KEY_C}, {0x2F, EM_KEY_V},
    {0x30, EM_KEY_B}, {0x31, EM_KEY_N}, {0x32, EM_KEY_M}, {0x33, EM_KEY_COMMA}, {0x34, EM_KEY_PERIOD},
    {0x35, EM_KEY_SLASH}, {0x36, EM_KEY_RSHIFT}, {0x37, EM_KEY_MULTIPLY}, {0x38, EM_KEY_LALT},
    {0x39, EM_KEY_SPACE}, {0x3A, EM_KEY_CAPSLOCK}, {0x3B, EM_KEY_F1}, {0x3C, EM_KEY_F2}, {0x3D, EM_KEY_F3},
    {0x3E, EM_KEY_F4}, {0x3F, EM_KEY_F5}, {0x40, EM_KEY_F6}, {0x41, EM_KEY_F7}, {0x42, EM_KEY_F8},
    {0x43, EM_KEY_F9}, {0x44, EM_KEY_F10}, {0x45, EM_KEY_NUMLOCK}, {0x46, EM_KEY_SCROLLLOCK},
    {0x47, EM_KEY_NUMPAD7}, {0x48, EM_KEY_NUMPAD8}, {0x49, EM_KEY_NUMPAD9}, {0x4A, EM_KEY_SUBTRACT},
    {0x4B, EM_KEY_NUMPAD4}, {0x4C, EM_KEY_NUMPAD5}, {0x4D, EM_KEY_NUMPAD6}, {0x4E, EM_KEY_ADD},
    {0x4F, EM_KEY_NUMPAD1}, {0x50, EM_KEY_NUMPAD2}, {0x51, EM_KEY_NUMPAD3}, {0x52, EM_KEY_NUMPAD0},
    {0x53, EM_KEY_DECIMAL}, {0x57, EM_KEY_F11}, {0x58, EM_KEY_F12}, {0x64, EM_KEY_F13}, {0x65, EM_KEY_F14},
    {0x66, EM_KEY_F15}, {0x8D, EM_KEY_NUMPADEQUALS}, {0x9C, EM_KEY_NUMPADENTER}, {0x9D, EM_KEY_RCONTROL},
    {0xB5, EM_KEY_DIVIDE}, {0xC5, EM_KEY_PAUSE}, {0xC7, EM_KEY_HOME}, {0xC8, EM_KEY_UP},
    {0xC9, EM_KEY_PAGE_UP}, {0xCB, EM_KEY_LEFT}, {0xCD, EM_KEY_RIGHT}, {0xCF, EM_KEY_END},
    {0xD0, EM_KEY_DOWN}, {0xD1, EM_KEY_PAGE_DOWN}, {0xD2, EM_KEY_INSERT}, {0xD3, EM_KEY_DELETE},
    {0xEE, EM_KEY_SHIFT}, {0xEF, EM_KEY_CONTROL}, {0xF0, EM_KEY_ALT},
};
static_assert(sizeof(kScanCodes) / sizeof(kScanCodes[0]) == 106, "scan-code table has 106 keys");
} // namespace

// A new binding maps no id, not even to itself, until InitEventMappingTable has run.
CEventBinding::CEventBinding() : m_pEventMappingTable(SharedEmptyTable()) {}

// Starts on the shared empty table so that the pointer is never null, then takes over the other
// binding's state through Clone.
CEventBinding::CEventBinding(const CEventBinding& other) : IObject(other), m_pEventMappingTable(SharedEmptyTable())
{
    other.Clone(this);
}

CEventBinding& CEventBinding::operator=(const CEventBinding& other)
{
    other.Clone(this);
    return *this;
}

CEventBinding::~CEventBinding() = default;

// There is no reference count: the object goes at the first call, so it must have come from new
// and must not be touched afterwards.
int CEventBinding::Release()
{
    delete this;
    return 0;
}

void CEventBinding::Clone(IObject* target) const
{
    CEventBinding* dst = dynamic_cast<CEventBinding*>(target);
    // A null target or one of another class is left unchanged, without any report.
    if (!dst)
        return;
    dst->m_pEventEnable = m_pEventEnable;
    if (dst != this)
    {
        dst->m_pEventToScript = m_pEventToScript;
        dst->m_scriptIds = m_scriptIds;
    }
    // Only the pointer is copied here, so both bindings use one table until either calls
    // WritableTable. The scripts above are real copies.
    dst->m_pEventMappingTable = m_pEventMappingTable;
    // the copy has this binding's table and enabled ids, so the same shape
    if (dst != this)
    {
        dst->m_shape = m_shape;
        dst->m_shapeValid = m_shapeValid;
    }
}

IObject* CEventBinding::Clone() const
{
    // The caller owns the new binding.
    CEventBinding* b = new CEventBinding();
    Clone(b);
    return b;
}

bool CEventBinding::Equals(const IObject* obj) const
{
    // Identity, not content: a clone with the same mappings is not equal to its source.
    return obj == this;
}

CEventBinding::EventTable& CEventBinding::WritableTable()
{
    ShapeChanged();
    // Copy on write. After B is cloned from A the count is 2, so B's first MapEvent gives B its
    // own table and A's count falls to 1; A then writes in place. Writing without this step would
    // change the mappings of every binding that shares the table.
    if (m_pEventMappingTable.use_count() > 1 || m_pEventMappingTable == SharedEmptyTable())
        m_pEventMappingTable = std::make_shared<EventTable>(*m_pEventMappingTable);
    return *m_pEventMappingTable;
}

// Drops all earlier mappings and lets each id count as itself only, so the DefaultMap functions
// have to be called after it, not before.
void CEventBinding::InitEventMappingTable(bool disableAll)
{
    EventTable& table = WritableTable();
    for (int i = 0; i < MAX_EVENT_ID; ++i)
    {
        table[i].reset();
        table[i].set(i);
    }
    ShapeChanged();
    if (disableAll)
        m_pEventEnable.reset();
    else
        m_pEventEnable.set();
}

// A target outside 0 to 511 is never asked for (IsMapTo throws for it), so it is not kept.
void CEventBinding::MapEvent(int from, int to)
{
    if (!InRange(from) || !InRange(to))
        return;
    // One direction and one step only. Mapping left shift to shift does not make shift count as
    // left shift, and targets of the target are not followed, so each wanted target needs its own
    // call.
    WritableTable()[from].set(to);
}

void CEventBinding::UnmapEvent(int from, int to)
{
    if (!InRange(from) || !InRange(to))
        return;
    WritableTable()[from].reset(to);
}

// Works out the frequent questions for all ids in one pass. It is const because the shape is only
// a cache of the table and the enabled ids.
void CEventBinding::BuildShape() const
{
    std::bitset<MAX_EVENT_ID> mouseAlone;
    mouseAlone.set(EM_MOUSE);
    for (size_t id = 0; id < MAX_EVENT_ID; ++id)
    {
        const std::bitset<MAX_EVENT_ID> targets = TargetsOf(static_cast<int>(id));
        std::bitset<MAX_EVENT_ID> others = targets;
        // With its own bit cleared, what remains tells whether the id counts as anything else.
        others.reset(id);
        m_shape.itselfOnly[id] = targets[id] && others.none();
        m_shape.itselfAndMouseOnly[id] = id != EM_MOUSE && targets[id] && others == mouseAlone;
        // bit to of the targets is IsMapTo(id, to): the questions the mouse script text asks
        uint8_t text = 0;
        // A move excludes button and wheel, as its text has only the two distances.
        if (targets[EM_MOUSE_MOVE])
            text = MouseTextMove;
        else
        {
            // The button is a number from 1 to 3, not a set of bits, and left wins over right, and
            // right over middle, when an id counts as several. The wheel is added as a flag beside
            // it.
            text = targets[EM_MOUSE_LEFT] ? 1 : targets[EM_MOUSE_RIGHT] ? 2 : targets[EM_MOUSE_MIDDLE] ? 3 : 0;
            if (targets[EM_MOUSE_WHEEL])
                text |= MouseTextWheel;
        }
        m_shape.mouseText[id] = text;
    }
    // the default mouse mapping maps only the ids of mouse messages (EM_MOUSE_LEFTDOWN up to
    // EM_MOUSE) to others; every other id counts there as itself only
    m_shape.asDefaultMouse = m_shape.itselfOnly;
    for (int id = EM_MOUSE_LEFTDOWN; id < EM_MOUSE; ++id)
        m_shape.asDefaultMouse[static_cast<size_t>(id)] = TargetsOf(id) == DefaultMouseTargetsOf(id);
    m_shapeValid = true;
}

const std::bitset<CEventBinding::MAX_EVENT_ID>& CEventBinding::DefaultMouseTargetsOf(int id)
{
    // Built once from the mouse mappings alone, without the keyboard's. The table is copied
    // because the local binding ends with the lambda.
    static const EventTable* const table = [] {
        CEventBinding mouse;
        mouse.InitEventMappingTable(false);
        mouse.DefaultMap_Mouse();
        return new EventTable(*mouse.m_pEventMappingTable); // never destroyed: asked until the end
    }();
    static const std::bitset<MAX_EVENT_ID> none;
    return InRange(id) ? (*table)[static_cast<size_t>(id)] : none;
}

void CEventBinding::ThrowOutOfRange()
{
    throw std::out_of_range("bitset test argument out of range");
}

// The slow path of IsMapTo: ids are checked in the same order as the fast path tests them.
bool CEventBinding::IsMapToOutOfRange(int from, int to) const
{
    // Call this only when at least one id is out of range. A bad source throws at once; a valid
    // but disabled source gives false even if the target is bad. Whatever gets past both tests
    // must have a bad target, hence the unconditional throw.
    if (!InRange(from))
        ThrowOutOfRange();
    if (!m_pEventEnable.test(from))
        return false;
    ThrowOutOfRange();
}
void CEventBinding::EnableEvent(int id)
{
    if (InRange(id))
        m_pEventEnable.set(id);
    ShapeChanged();
}

void CEventBinding::DisableEvent(int id)
{
    if (InRange(id))
        m_pEventEnable.reset(id);
    ShapeChanged();
}

void CEventBinding::EnableMouse()
{
    // Includes EM_MOUSE itself, while DefaultMap_Mouse stops before it. Only the enabled flags
    // change, so mappings survive being disabled and enabled again.
    for (int i = EM_MOUSE_LEFTDOWN; i <= EM_MOUSE; ++i)
        m_pEventEnable.set(i);
    ShapeChanged();
}

void CEventBinding::DisableMouse()
{
    for (int i = EM_MOUSE_LEFTDOWN; i <= EM_MOUSE; ++i)
        m_pEventEnable.reset(i);
    ShapeChanged();
}

void CEventBinding::EnableKeyboard()
{
    for (int i = EM_KEY_BACKSPACE; i <= EM_KEY; ++i)
        m_pEventEnable.set(i);
    ShapeChanged();
}

void CEventBinding::DisableKeyboard()
{
    for (int i = EM_KEY_BACKSPACE; i <= EM_KEY; ++i)
        m_pEventEnable.reset(i);
    ShapeChanged();
}

void CEventBinding::DefaultMap_Control()
{
    MapEvent(EM_KEY_LSHIFT, EM_KEY_SHIFT);
    MapEvent(EM_KEY_RSHIFT, EM_KEY_SHIFT);
    MapEvent(EM_KEY_LALT, EM_KEY_ALT);
    MapEvent(EM_KEY_RALT, EM_KEY_ALT);
    MapEvent(EM_KEY_LCONTROL, EM_KEY_CONTROL);
    MapEvent(EM_KEY_RCONTROL, EM_KEY_CONTROL);
    MapEvent(EM_KEY_WIN_LWINDOW, EM_KEY_WIN_WINDOW);
    MapEvent(EM_KEY_WIN_RWINDOW, EM_KEY_WIN_WINDOW);
    // EM_KEY is left out because InitEventMappingTable already maps it to itself.
    for (int i = EM_KEY_BACKSPACE; i < EM_KEY; ++i)
        MapEvent(i, EM_KEY);
    // A character key and its shifted twin count as each other.
    for (int i = EM_KEY_TILDE; i <= EM_KEY_A; i += 2)
    {
        // The ids lie in pairs from EM_KEY_TILDE on, and the step of two keeps i on the first of
        // each pair. Inserting a single id in that range would pair the wrong keys.
        MapEvent(i, i + 1);
        MapEvent(i + 1, i);
    }
}

void CEventBinding::DefaultMap_Mouse()
{
    for (int i = EM_MOUSE_LEFTDOWN; i < EM_MOUSE; ++i)
        MapEvent(i, EM_MOUSE);
    MapEvent(EM_MOUSE_LEFTDOWN, EM_MOUSE_DOWN);
    MapEvent(EM_MOUSE_RIGHTDOWN, EM_MOUSE_DOWN);
    MapEvent(EM_MOUSE_MIDDLEDOWN, EM_MOUSE_DOWN);
    MapEvent(EM_MOUSE_LEFTUP, EM_MOUSE_UP);
    MapEvent(EM_MOUSE_RIGHTUP, EM_MOUSE_UP);
    MapEvent(EM_MOUSE_MIDDLEUP, EM_MOUSE_UP);
    MapEvent(EM_MOUSE_LEFTCLICK, EM_MOUSE_CLICK);
    MapEvent(EM_MOUSE_RIGHTCLICK, EM_MOUSE_CLICK);
    MapEvent(EM_MOUSE_MIDDLECLICK, EM_MOUSE_CLICK);
    MapEvent(EM_MOUSE_LEFTDBCLICK, EM_MOUSE_DBCLICK);
    MapEvent(EM_MOUSE_RIGHTDBCLICK, EM_MOUSE_DBCLICK);
    MapEvent(EM_MOUSE_MIDDLEDBCLICK, EM_MOUSE_DBCLICK);
    MapEvent(EM_MOUSE_LEFTDRAGBEGIN, EM_MOUSE_DRAGBEGIN);
    MapEvent(EM_MOUSE_LEFTDRAGEND, EM_MOUSE_DRAGEND);
    // BuildShape reads the button of the mouse text from these targets. EM_MOUSE_LEFTDOWN ends up
    // counting as itself, EM_MOUSE, EM_MOUSE_DOWN and EM_MOUSE_LEFT.
    for (int id : {EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_LEFTCLICK, EM_MOUSE_LEFTDBCLICK,
                   EM_MOUSE_LEFTDRAGBEGIN, EM_MOUSE_LEFTDRAGEND})
        MapEvent(id, EM_MOUSE_LEFT);
    for (int id : {EM_MOUSE_RIGHTDOWN, EM_MOUSE_RIGHTUP, EM_MOUSE_RIGHTCLICK, EM_MOUSE_RIGHTDBCLICK,
                   EM_MOUSE_RIGHTDRAGBEGIN, EM_MOUSE_RIGHTDRAGEND})
        MapEvent(id, EM_MOUSE_RIGHT);
    for (int id : {EM_MOUSE_MIDDLEDOWN, EM_MOUSE_MIDDLEUP, EM_MOUSE_MIDDLECLICK, EM_MOUSE_MIDDLEDBCLICK,
                   EM_MOUSE_MIDDLEDRAGBEGIN, EM_MOUSE_MIDDLEDRAGEND})
        MapEvent(id, EM_MOUSE_MIDDLE);
}

void CEventBinding::DefaultMap_Text()
{
    for (int i = EM_KEY_BACKSPACE; i < EM_KEY; ++i)
        MapEvent(i, EM_KEY);
    for (int i = EM_KEY_TILDE; i < EM_KEY; ++i)
        MapEvent(i, EM_NONE);
    // MapEvent works one way, so keys that should count as each other need two calls.
    MapEvent(EM_KEY_DIVIDE, EM_KEY_SLASH);
    MapEvent(EM_KEY_SLASH, EM_KEY_DIVIDE);
    MapEvent(EM_KEY_MULTIPLY, EM_KEY_UP8);
    MapEvent(EM_KEY_UP8, EM_KEY_MULTIPLY);
    MapEvent(EM_KEY_SUBTRACT, EM_KEY_MINUS);
    MapEvent(EM_KEY_MINUS, EM_KEY_SUBTRACT);
    MapEvent(EM_KEY_ADD, EM_KEY_UPEQUALS);
    MapEvent(EM_KEY_UPEQUALS, EM_KEY_ADD);
}

void CEventBinding::MapEventToScript(int id, const SimpleScript* script)
{
    if (!script)
    {
        UnmapEventToScript(id);
        return;
    }
    m_pEventToScript[id] = *script;
    // The bit set mirrors the map's keys for ids in range, so both must change together. Other ids
    // are kept in the map alone and are looked up there.
    if (InRange(id))
        m_scriptIds.set(static_cast<size_t>(id));
}

void CEventBinding::UnmapEventToScript(int id)
{
    m_pEventToScript.erase(id);
    if (InRange(id))
        m_scriptIds.reset(static_cast<size_t>(id));
}

bool CEventBinding::HasEventScriptOutOfRange(int id) const
{
    return m_pEventToScript.count(id) != 0;
}

// The pointer leads into the binding's own map: it holds only while that entry stays, and a later
// MapEventToScript for the id changes the script behind it.
const SimpleScript* CEventBinding::GetEventScript(int id) const
{
    auto it = m_pEventToScript.find(id);
    return it == m_pEventToScript.end() ? nullptr : &it->second;
}

void CEventBinding::StaticInit()
{
    {
        CEventBinding binding;
        binding.InitEventMappingTable(false);
        binding.DefaultMap_Control();
        binding.DefaultMap_Mouse();
        // The registry keeps its own clone of the binding.
        CObjectManager::GetSingleton().SetObject(kDefaultBindingName, &binding);
    }

    // Cleared first so that a second run leaves no old entries. Where a name or an id occurs
    // twice, the last entry wins.
    StringToEventTable.clear();
    EventToStringTable.clear();
    StringToEventTable.max_load_factor(1.0f);
    EventToStringTable.max_load_factor(1.0f);
    for (const EventNames::NameEntry& e : EventNames::kEventNames)
    {
        StringToEventTable[e.name] = e.id;
        EventToStringTable[e.id] = e.name;
    }

    // Codes that are not in the list keep 0.
    for (int32_t& v : ScancodeToKeyTable)
        v = 0;
    for (const ScanEntry& e : kScanCodes)
        ScancodeToKeyTable[e.code] = e.id;
}

CEventBinding* CEventBinding::GetDefaultBinding()
{
    // asked for every mouse script text: the registry's answer is kept until the registry changes
    static CEventBinding* s_cached = nullptr;
    static unsigned long long s_version = 0;
    // the registry is a function-local static: its address, taken once, holds to the end
    static const CObjectManager& objects = CObjectManager::GetSingleton();
    // An unchanged version means the registered object is still the same one. After any change the
    // pointer may be stale and is looked up anew.
    if (s_cached && s_version == objects.GetVersion())
        return s_cached;
    CEventBinding* binding = RegisteredDefaultBinding();
    if (!binding)
    {
        StaticInit();
        binding = RegisteredDefaultBinding();
    }
    s_cached = binding;
    // Read after StaticInit, which itself changes the registry; an earlier reading would make the
    // next call miss the cache.
    s_version = objects.GetVersion();
    return binding;
}

void CEventBinding::InitMsg(tagMSG* msg, unsigned int time, unsigned int message, tagPOINT& point)
{
    *msg = tagMSG{};
    msg->message = message;
    msg->time = time;
    msg->pt = point;
}

// An unknown name gives 0, so 0 alone does not prove that the name was found.
int CEventBinding::StringToEventValue(const std::string& name)
{
    auto it = StringToEventTable.find(name);
    return it == StringToEventTable.end() ? 0 : it->second;
}

const std::string& CEventBinding::EventValueToString(int id)
{
    auto it = EventToStringTable.find(id);
    if (it != EventToStringTable.end())
        return it->second;
    auto none = EventToStringTable.find(EM_NONE);
    // The result is a reference, so the last resort is a static string; it serves when the table
    // has no EM_NONE entry, as before StaticInit.
    return none == EventToStringTable.end() ? NoneName() : none->second;
}

std::string GenerateOnMouseScript(int message, int x, int y)
{
    std::string out;
    AppendOnMouseScript(out, message, x, y);
    return out;
}

void AppendOnMouseScript(std::string& out, int message, int x, int y)
{
    // written into a local buffer and appended once
    char text[OnMouseScriptCapacity];
    // The writer returns the position after the last character and adds no terminator, so the
    // difference is the length.
    out.append(text, static_cast<size_t>(WriteOnMouseScript(text, message, x, y) - text));
}

char* WriteDecimal(char* out, int value)
{
    // the numbers of the script texts are mostly points on the screen and ids: up to four
    // digits are written from a table of digit pairs, longer numbers as std::to_chars has them
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    uint32_t u = static_cast<uint32_t>(value);
    if (value < 0)
    {
        *out++ = '-';
        // Negated as unsigned because the smallest int has no positive int twin: -2147483648
        // becomes 2147483648.
        u = 0u - u;
    }
    if (u < 10)
    {
        *out = static_cast<char>('0' + u);
        return out + 1;
    }
    if (u < 100)
    {
        std::memcpy(out, kPairs + 2 * u, 2);
        return out + 2;
    }
    if (u < 1000)
    {
        *out = static_cast<char>('0' + u / 100);
        // The pair keeps an inner zero: 705 gives "7" and then "05".
        std::memcpy(out + 1, kPairs + 2 * (u % 100), 2);
        return out + 3;
    }
    if (u < 10000)
    {
        // 1920 is split into 19 and 20, each copied as two characters.
        std::memcpy(out, kPairs + 2 * (u / 100), 2);
        std::memcpy(out + 2, kPairs + 2 * (u % 100), 2);
        return out + 4;
    }
    // The magnitude of an int has at most ten digits, so the conversion cannot run out of room.
    return std::to_chars(out, out + 10, u).ptr;
}

// The buffer must hold OnMouseScriptCapacity characters. The longest text takes 62: 22 for the
// middle button, 18 for the rest and two numbers of 11. A left button message at 10, 20 gives
// mouse_button="left";mouse_x=10;mouse_y=20;
char* WriteOnMouseScript(char* out, int message, int x, int y)
{
    // what the message counts as in the default binding, taken in one look (messages outside
    // the id range map to nothing)
    const uint8_t text = CEventBinding::GetDefaultBinding()->MouseTextOf(message);
    // The longest text, a button name and two numbers of 11 characters, fits the capacity
    // with room to spare.
    char* p = out;
    const auto put = [&p](std::string_view s) {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    };
    const auto number = [&p](int value) { p = WriteDecimal(p, value); };
    if (text & CEventBinding::MouseTextMove)
    {
        put("mouse_dx=");
        number(x);
        put(";mouse_dy=");
        number(y);
        put(";");
        return p;
    }
    switch (text & CEventBinding::MouseTextButtonMask)
    {
    case 1: put("mouse_button=\"left\";"); break;
    case 2: put("mouse_button=\"right\";"); break;
    case 3: put("mouse_button=\"middle\";"); break;
    default: break;
    }
    // For a wheel message x carries the wheel value and y is ignored.
    if (text & CEventBinding::MouseTextWheel)
    {
        put("mouse_wheel=");
        number(x);
        put(";");
    }
    else
    {
        put("mouse_x=");
        number(x);
        put(";mouse_y=");
        number(y);
        put(";");
    }
    return p;
}

// The text is the same for every key; the key's id reaches scripts through KeyEvent as
// virtual_key.
std::string GenerateOnKeyboardScript(int /*key*/)
{
    return "keyboard_key={};";
}
} // namespace KelmEngine
