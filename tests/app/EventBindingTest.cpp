/*
 * Checks the binding that decides which event ids count as which others, along with its script
 * map, its static name and scan code tables, and the mouse and keyboard script text. Mappings live
 * in a table that copies and clones share until one of them changes it, so several checks look at
 * both the changed binding and the one it came from. Tests that alter mappings work on a copy, a
 * clone or a fresh binding; the last test also changes the registered default, because the mouse
 * text is built from it.
 */
#include "app/EventBinding.h"
#include "core/ObjectManager.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <stdexcept>
#include <vector>

using namespace KelmEngine;

namespace
{
class DefaultBindingTest : public ::testing::Test
{
protected:
    // Held as const so that the fixture's tests can ask the registered binding but not change it
    // for the tests that follow.
    const CEventBinding& def = *CEventBinding::GetDefaultBinding();
};

TEST_F(DefaultBindingTest, MouseMaps)
{
    EXPECT_TRUE(def.IsMapTo(EM_MOUSE_RIGHTDBCLICK, EM_MOUSE_DBCLICK));
    EXPECT_TRUE(def.IsMapTo(EM_MOUSE_RIGHTDBCLICK, EM_MOUSE_RIGHT));
    EXPECT_TRUE(def.IsMapTo(EM_MOUSE_RIGHTDBCLICK, EM_MOUSE));
    // The drag start is uneven: the left one counts as the general id and the right one does not.
    EXPECT_FALSE(def.IsMapTo(EM_MOUSE_RIGHTDRAGBEGIN, EM_MOUSE_DRAGBEGIN));
    EXPECT_TRUE(def.IsMapTo(EM_MOUSE_LEFTDRAGBEGIN, EM_MOUSE_DRAGBEGIN));
}

TEST_F(DefaultBindingTest, KeyMaps)
{
    EXPECT_TRUE(def.IsMapTo(EM_KEY_A, EM_KEY_UPA));
    EXPECT_TRUE(def.IsMapTo(EM_KEY_UPA, EM_KEY_A));
    EXPECT_TRUE(def.IsMapTo(EM_KEY_A, EM_KEY));
    EXPECT_TRUE(def.IsMapTo(EM_KEY_UPA, EM_KEY));
    // Letters pair press and release in both directions, but this number pad key is not paired
    // with its release id.
    EXPECT_FALSE(def.IsMapTo(EM_KEY_NUMPAD1, EM_KEY_UPNUMPAD1));
    EXPECT_TRUE(def.IsMapTo(EM_KEY_RSHIFT, EM_KEY_SHIFT));
}

// A bad id throws in either position, as source or as target. MapEvent and EnableEvent differ: the
// uninitialised binding test passes them bad ids and expects no exception.
TEST_F(DefaultBindingTest, OutOfRangeIdsThrow)
{
    EXPECT_THROW(def.IsMapTo(512, EM_KEY), std::out_of_range);
    EXPECT_THROW(def.IsMapTo(EM_KEY_A, -1), std::out_of_range);
}

// IsMapTo answers from direct mappings and follows no chain. Left shift maps to shift, and shift
// maps to F1 here, yet left shift does not count as F1; that would need a mapping of its own.
TEST(EventBinding, MappingIsNotTransitive)
{
    CEventBinding b = *CEventBinding::GetDefaultBinding();
    b.MapEvent(EM_KEY_SHIFT, EM_KEY_F1);
    EXPECT_TRUE(b.IsMapTo(EM_KEY_LSHIFT, EM_KEY_SHIFT));
    EXPECT_TRUE(b.IsMapTo(EM_KEY_LSHIFT, EM_KEY));
    EXPECT_TRUE(b.IsMapTo(EM_KEY_SHIFT, EM_KEY_F1));
    EXPECT_FALSE(b.IsMapTo(EM_KEY_LSHIFT, EM_KEY_F1));
}

// A disabled id counts as nothing, not even itself, and nothing counts as it. The mappings are
// kept meanwhile, so enabling the ids again brings the old answers back without mapping them anew.
TEST(EventBinding, DisablingSilencesIdsBothWays)
{
    CEventBinding b = *CEventBinding::GetDefaultBinding();
    b.DisableKeyboard();
    // The upper bound is included, so the group id EM_KEY is silenced together with the single
    // keys.
    for (int id = EM_KEY_BACKSPACE; id <= EM_KEY; ++id)
        EXPECT_FALSE(b.IsMapTo(id, id)) << id;
    for (int id = EM_MOUSE_LEFTDOWN; id <= EM_MOUSE; ++id)
        EXPECT_TRUE(b.IsMapTo(id, id)) << id;
    b.DisableMouse();
    EXPECT_FALSE(b.IsMapTo(EM_MOUSE_LEFTDOWN, EM_MOUSE_DOWN));
    b.EnableMouse();
    EXPECT_TRUE(b.IsMapTo(EM_MOUSE_LEFTDOWN, EM_MOUSE_DOWN));
    // The source id stays enabled here and the target is silenced, which covers the other
    // direction.
    b.DisableEvent(EM_MOUSE_DOWN);
    EXPECT_FALSE(b.IsMapTo(EM_MOUSE_LEFTDOWN, EM_MOUSE_DOWN));
}

TEST(EventBinding, CountsAsItselfOnlyWhenTheTargetsAreTheIdAlone)
{
    // the default; a frame move that also counts as another id; a disabled id; an id whose
    // only mapping goes to a disabled id
    CEventBinding plain = *CEventBinding::GetDefaultBinding();
    CEventBinding mapped = plain;
    mapped.MapEvent(EM_CTRL_FRAMEMOVE, EM_CTRL_FOCUSIN);
    CEventBinding disabled = plain;
    disabled.DisableEvent(EM_CTRL_UPDATEKEY);
    disabled.DisableEvent(EM_MOUSE_DOWN);
    // The range runs one id past each end of the table, where the answer must be false rather than
    // an exception.
    for (const CEventBinding* b : {&plain, &mapped, &disabled})
        for (int id = -1; id <= CEventBinding::MAX_EVENT_ID; ++id)
        {
            std::bitset<CEventBinding::MAX_EVENT_ID> alone;
            if (id >= 0 && id < CEventBinding::MAX_EVENT_ID)
                alone.set(static_cast<size_t>(id));
            // alone.any() is needed for ids outside the table: their bitset is empty and would
            // match an empty target set, giving true. A disabled id needs no such guard, since its
            // own bit is set in alone but missing from its targets.
            const bool expected = alone.any() && b->TargetsOf(id) == alone;
            EXPECT_EQ(b->CountsAsItselfOnly(id), expected) << id;
        }
    // Fixed answers, so the test does not rest solely on TargetsOf and CountsAsItselfOnly agreeing
    // with each other.
    EXPECT_TRUE(plain.CountsAsItselfOnly(EM_CTRL_FRAMEMOVE));
    EXPECT_FALSE(mapped.CountsAsItselfOnly(EM_CTRL_FRAMEMOVE));
    EXPECT_FALSE(disabled.CountsAsItselfOnly(EM_CTRL_UPDATEKEY));
}

// The one-bit answers and the mouse script text's answer must follow every change of the table and of the enabled ids, also
// through copies, clones and assignments that share the table: random changes to a few
// bindings, each answer compared with the targets after every step.
TEST(EventBinding, ItselfOnlyAnswersFollowEveryChange)
{
    // Works out each quick answer again from TargetsOf and IsMapTo and compares the two. A failed
    // ASSERT leaves just this lambda, so the calling loop has to look for the failure itself.
    const auto check = [](const CEventBinding& b, int step) {
        std::bitset<CEventBinding::MAX_EVENT_ID> mouse;
        mouse.set(EM_MOUSE);
        for (int id = -1; id <= CEventBinding::MAX_EVENT_ID; ++id)
        {
            std::bitset<CEventBinding::MAX_EVENT_ID> alone;
            if (id >= 0 && id < CEventBinding::MAX_EVENT_ID)
                alone.set(static_cast<size_t>(id));
            const std::bitset<CEventBinding::MAX_EVENT_ID> targets = b.TargetsOf(id);
            ASSERT_EQ(b.CountsAsItselfOnly(id), alone.any() && targets == alone) << "step " << step << " id " << id;
            // EM_MOUSE is excluded by name: for that id, alone | mouse equals alone, so the
            // comparison would hold although there is no second target.
            ASSERT_EQ(b.CountsAsItselfAndMouseOnly(id), alone.any() && id != EM_MOUSE && targets == (alone | mouse))
                << "step " << step << " id " << id;
            // what the mouse script text names, asked as the text once asked it
            const auto maps = [&](int to) { return alone.any() && b.IsMapTo(id, to); };
            // The order settles ids that map to several buttons: left wins over right, right over
            // middle. An id mapped to right and wheel gives 2 | MouseTextWheel; mapped to move as
            // well, it gives MouseTextMove and nothing else. The maps helper checks the id first
            // because IsMapTo throws for ids outside the table.
            const int button = maps(EM_MOUSE_LEFT) ? 1 : maps(EM_MOUSE_RIGHT) ? 2 : maps(EM_MOUSE_MIDDLE) ? 3 : 0;
            const int text = maps(EM_MOUSE_MOVE) ? CEventBinding::MouseTextMove : button | (maps(EM_MOUSE_WHEEL) ? CEventBinding::MouseTextWheel : 0);
            ASSERT_EQ(b.MouseTextOf(id), text) << "step " << step << " id " << id;
        }
    };
    // ids around the mouse block and a few others, so that changes hit the asked rows often
    const int ids[] = {EM_MOUSE_MOVE, EM_MOUSE, EM_MOUSE_LEFTDOWN, EM_MOUSE_DOWN, EM_CTRL_FRAMEMOVE, EM_CTRL_UPDATEKEY,
                       EM_CTRL_FOCUSIN, EM_KEY_F1, EM_KEY, 0, CEventBinding::MAX_EVENT_ID - 1, EM_MOUSE_LEFT, EM_MOUSE_RIGHT,
                       EM_MOUSE_WHEEL, EM_MOUSE_LEFTCLICK};
    // The fixed seed gives the same random numbers on each run, so the step named in a failure can
    // be reached again.
    std::mt19937 rng(20261218);
    const auto pick = [&]() { return ids[rng() % (sizeof(ids) / sizeof(ids[0]))]; };
    // The three start as copies of one binding, so the first changes already hit a shared table.
    std::vector<CEventBinding> bindings(3, *CEventBinding::GetDefaultBinding());
    for (int step = 0; step < 600; ++step)
    {
        CEventBinding& b = bindings[rng() % bindings.size()];
        // This can be the same binding as b, so assigning and cloning a binding onto itself are
        // exercised too.
        const CEventBinding& other = bindings[rng() % bindings.size()];
        switch (rng() % 12)
        {
        case 0: b.MapEvent(pick(), pick()); break;
        case 1: b.UnmapEvent(pick(), pick()); break;
        case 2: b.EnableEvent(pick()); break;
        case 3: b.DisableEvent(pick()); break;
        case 4: rng() % 2 ? b.EnableMouse() : b.DisableMouse(); break;
        case 5: rng() % 2 ? b.EnableKeyboard() : b.DisableKeyboard(); break;
        // One time in four the table is made with its ids disabled, otherwise with them enabled.
        case 6: b.InitEventMappingTable(rng() % 4 == 0); break;
        case 7: rng() % 2 ? b.DefaultMap_Mouse() : b.DefaultMap_Control(); break;
        case 8: b = other; break;
        case 9: other.Clone(&b); break;
        case 10: b = CEventBinding(other); break;
        default:
            // ask first, so that a stale answer would be kept, then change
            check(b, step);
            b.MapEvent(EM_MOUSE_MOVE, pick());
            break;
        }
        // The untouched bindings are checked too, since a change that leaked through a shared
        // table would show up in them.
        for (const CEventBinding& each : bindings)
            check(each, step);
        if (HasFatalFailure())
            return;
    }
}

TEST(EventBinding, ClonesShareTheTableUntilOneChangesIt)
{
    // The test holds the single reference to each clone and gives it back with Release at the end.
    CEventBinding* a = static_cast<CEventBinding*>(CEventBinding::GetDefaultBinding()->Clone());
    CEventBinding* b = static_cast<CEventBinding*>(a->Clone());
    EXPECT_TRUE(a->SharesTableWith(*b));
    // The first change gives b a table of its own. The checks below make sure that neither a nor
    // the default binding sees the new mapping.
    b->MapEvent(EM_KEY_F1, EM_KEY_F2);
    EXPECT_FALSE(a->SharesTableWith(*b));
    EXPECT_TRUE(b->IsMapTo(EM_KEY_F1, EM_KEY_F2));
    EXPECT_FALSE(a->IsMapTo(EM_KEY_F1, EM_KEY_F2));
    EXPECT_FALSE(CEventBinding::GetDefaultBinding()->IsMapTo(EM_KEY_F1, EM_KEY_F2));
    // Zero means no reference is left: sharing a table must not add a reference to the binding
    // itself.
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(b->Release(), 0);
}

// A new binding maps nothing until InitEventMappingTable has run. The flag chooses the starting
// state: true leaves the ids disabled, false lets them count as themselves.
TEST(EventBinding, UninitialisedBindingMapsNothing)
{
    CEventBinding b;
    EXPECT_FALSE(b.IsMapTo(EM_KEY_A, EM_KEY_A));
    b.InitEventMappingTable(true); // all disabled
    EXPECT_FALSE(b.IsMapTo(EM_KEY_A, EM_KEY_A));
    b.InitEventMappingTable(false);
    EXPECT_TRUE(b.IsMapTo(EM_KEY_A, EM_KEY_A));
    // The fresh table holds no groups, so EM_KEY_A counts as itself but not as EM_KEY until that
    // is mapped separately.
    EXPECT_FALSE(b.IsMapTo(EM_KEY_A, EM_KEY));
    // Ids outside the table touch nothing.
    b.MapEvent(600, 1);
    b.EnableEvent(-3);
}

TEST(EventBinding, TextMapPairsNumberPadWithCharacters)
{
    CEventBinding b;
    // The text map is laid over an initialised, enabled table; without this call the ids would not
    // be mapped at all.
    b.InitEventMappingTable(false);
    b.DefaultMap_Text();
    EXPECT_TRUE(b.IsMapTo(EM_KEY_DIVIDE, EM_KEY_SLASH));
    EXPECT_TRUE(b.IsMapTo(EM_KEY_UP8, EM_KEY_MULTIPLY));
    EXPECT_TRUE(b.IsMapTo(EM_KEY_A, EM_NONE));
    // The press and release pairing of the default binding is not part of the text map.
    EXPECT_FALSE(b.IsMapTo(EM_KEY_A, EM_KEY_UPA));
}

// Scripts are kept apart from the id table, so this works on a binding whose table was never
// initialised. An id holds one script: a second one replaces the first, and a null one removes the
// entry.
TEST(EventBinding, ScriptMap)
{
    CEventBinding b;
    SimpleScript one{"a.lua", "x()"};
    SimpleScript two{"b.lua", ""};
    b.MapEventToScript(7, &one);
    b.MapEventToScript(7, &two);
    ASSERT_TRUE(b.HasEventScript(7));
    EXPECT_EQ(b.GetEventScript(7)->sFile, "b.lua");
    b.MapEventToScript(7, nullptr);
    EXPECT_FALSE(b.HasEventScript(7));
    EXPECT_EQ(b.GetEventScript(7), nullptr);
    b.MapEventToScript(9999, &one); // the script map takes any id
    EXPECT_TRUE(b.HasEventScript(9999));
    // copies and assignment carry the scripts; removal in a copy leaves the original alone
    b.MapEventToScript(3, &one);
    CEventBinding copy(b);
    EXPECT_TRUE(copy.HasEventScript(3));
    EXPECT_TRUE(copy.HasEventScript(9999));
    copy.UnmapEventToScript(3);
    EXPECT_FALSE(copy.HasEventScript(3));
    EXPECT_TRUE(b.HasEventScript(3));
    CEventBinding assigned;
    // Id 5 is set beforehand to show that assignment replaces the scripts of the target instead of
    // merging both sets.
    assigned.MapEventToScript(5, &two);
    assigned = copy;
    EXPECT_FALSE(assigned.HasEventScript(5));
    // Missing because copy had dropped id 3 before it was assigned, while b still has it.
    EXPECT_FALSE(assigned.HasEventScript(3));
    EXPECT_TRUE(assigned.HasEventScript(9999));
    // A negative id gets a plain false here, where IsMapTo would throw.
    EXPECT_FALSE(b.HasEventScript(-1));
}

TEST(EventBinding, NameTables)
{
    // The result is dropped; the call makes sure the default binding exists before the static
    // tables are read.
    CEventBinding::GetDefaultBinding();
    // Two names share the value 102. Looking the value up gives the key's name, not the name that
    // marks the start of the range.
    EXPECT_EQ(CEventBinding::StringToEventValue("EM_KEY_NUMPADBEGIN"), 102);
    EXPECT_EQ(CEventBinding::StringToEventValue("EM_KEY_NUMPAD0"), 102);
    EXPECT_EQ(CEventBinding::EventValueToString(102), "EM_KEY_NUMPAD0");
    // Unknown names give 0, and the lookup is case sensitive. In the other direction a value
    // without a name gives EM_NONE.
    EXPECT_EQ(CEventBinding::StringToEventValue("EM_NOT_A_NAME"), 0);
    EXPECT_EQ(CEventBinding::StringToEventValue("em_key_a"), 0);
    EXPECT_EQ(CEventBinding::EventValueToString(10), "EM_NONE");
    EXPECT_EQ(CEventBinding::EventValueToString(EM_KEY_A), "EM_KEY_A");
    // This counts names, not values, so a second name for an existing value counts as well. Adding
    // a name means raising the number.
    EXPECT_EQ(CEventBinding::StringToEventTable.size(), 264u);
    EXPECT_EQ(CEventBinding::StringToEventValue("EM_KEY_Z"), 198);
    EXPECT_EQ(CEventBinding::StringToEventValue("EM_MOUSE"), 284);
}

TEST(EventBinding, ScanCodeTable)
{
    CEventBinding::GetDefaultBinding();
    EXPECT_EQ(CEventBinding::ScancodeToKeyTable[0x1E], EM_KEY_A);
    EXPECT_EQ(CEventBinding::ScancodeToKeyTable[0xC8], EM_KEY_UP);
    EXPECT_EQ(CEventBinding::ScancodeToKeyTable[0xF0], EM_KEY_ALT);
    // A scan code without a key holds 0, which is what the count below relies on.
    EXPECT_EQ(CEventBinding::ScancodeToKeyTable[0x54], 0);
    int keys = 0;
    // Counting the filled entries notices a key lost or added anywhere in the table, beyond the
    // few looked up above.
    for (int v : CEventBinding::ScancodeToKeyTable)
        keys += v != 0;
    EXPECT_EQ(keys, 106);
}

// The kind of id decides the shape of the text: buttons give a name and a position, a move gives
// two differences, and the wheel writes its first number and leaves the second out.
TEST(EventBinding, ScriptPrefixes)
{
    EXPECT_EQ(GenerateOnMouseScript(EM_MOUSE_LEFTCLICK, 100, 200), "mouse_button=\"left\";mouse_x=100;mouse_y=200;");
    EXPECT_EQ(GenerateOnMouseScript(EM_MOUSE_MIDDLEUP, 1, 2), "mouse_button=\"middle\";mouse_x=1;mouse_y=2;");
    EXPECT_EQ(GenerateOnMouseScript(EM_MOUSE_WHEEL, -120, 0), "mouse_wheel=-120;");
    EXPECT_EQ(GenerateOnMouseScript(EM_MOUSE_RIGHTUP, 0, -5), "mouse_button=\"right\";mouse_x=0;mouse_y=-5;");
    EXPECT_EQ(GenerateOnMouseScript(EM_MOUSE_MOVE, -3, 4), "mouse_dx=-3;mouse_dy=4;");
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    // With 11 characters it is also the longest number the text has to hold, here twice.
    EXPECT_EQ(GenerateOnMouseScript(EM_MOUSE_MIDDLEDOWN, -2147483647 - 1, -2147483647 - 1),
              "mouse_button=\"middle\";mouse_x=-2147483648;mouse_y=-2147483648;");
    // Text already in the string must stay in front of what is appended.
    std::string text = "id=7;";
    AppendOnMouseScript(text, EM_MOUSE_LEFTCLICK, -2147483647 - 1, 2147483647);
    EXPECT_EQ(text, "id=7;mouse_button=\"left\";mouse_x=-2147483648;mouse_y=2147483647;");
    EXPECT_EQ(GenerateOnKeyboardScript(EM_KEY_A), "keyboard_key={};");
}

// The quick decimal writer against std::to_string, around each length it writes on its own.
TEST(EventBinding, DecimalTextIsWhatToStringWrites)
{
    const int values[] = {0, 1, 9, 10, 42, 99, 100, 101, 999, 1000, 1001, 9999, 10000, 10001, 65535, 99999, 123456, 2147483647,
                          -1, -9, -10, -99, -100, -999, -1000, -9999, -10000, -123456, -2147483647, -2147483647 - 1};
    for (int value : values)
    {
        // Sixteen characters are enough, as the longest int text, -2147483648, takes 11.
        char text[16];
        const char* end = WriteDecimal(text, value);
        // The length comes from the returned end pointer, so the check does not depend on a
        // terminating zero.
        EXPECT_EQ(std::string(text, static_cast<size_t>(end - text)), std::to_string(value)) << value;
    }
}

TEST(EventBinding, InitMsgClearsTheRecord)
{
    tagMSG msg;
    // The fields get values other than zero first, otherwise the checks could not tell clearing
    // from leaving alone. The record's own address merely serves as a pointer that is not null.
    msg.wParam = 77;
    msg.hwnd = &msg;
    tagPOINT pt{3, 4};
    CEventBinding::InitMsg(&msg, 1000, EM_MOUSE_LEFTDOWN, pt);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.message, (uint32_t)EM_MOUSE_LEFTDOWN);
    EXPECT_EQ(msg.time, 1000u);
    EXPECT_EQ(msg.pt.y, 4);
}
} // namespace

// The mouse parameter text reads the registered default binding: replacing the binding or
// emptying the registry takes effect at the next text, never through a binding already released.
TEST(EventBinding, MouseTextFollowsTheRegisteredDefaultBinding)
{
    const std::string name = "default_CEventBinding";
    const CEventBinding original = *CEventBinding::GetDefaultBinding();
    CEventBinding swapped(original);
    // The left mapping has to go before right can show: left is asked first, so an id mapped to
    // both would still be written as left.
    swapped.UnmapEvent(EM_MOUSE_LEFTCLICK, EM_MOUSE_LEFT);
    swapped.MapEvent(EM_MOUSE_LEFTCLICK, EM_MOUSE_RIGHT);
    const std::string left = "mouse_button=\"left\";mouse_x=1;mouse_y=2;";
    const std::string right = "mouse_button=\"right\";mouse_x=1;mouse_y=2;";

    // The steps run in order, each on the state the previous one left. Setting another name must
    // not disturb the default, so the text stays right; after the registry is emptied a default
    // binding is made afresh, so it is left again. The lambdas capture nothing, which lets them be
    // stored as plain function pointers, and they get what they need as arguments.
    const struct
    {
        const char* change;
        void (*apply)(const std::string& name, CEventBinding* swapped, const CEventBinding* original);
        const std::string& text;
    } steps[] = {
        {"nothing changed", [](const std::string&, CEventBinding*, const CEventBinding*) {}, left},
        {"changed in place",
            [](const std::string&, CEventBinding*, const CEventBinding*) {
                CEventBinding::GetDefaultBinding()->UnmapEvent(EM_MOUSE_LEFTCLICK, EM_MOUSE_LEFT);
                CEventBinding::GetDefaultBinding()->MapEvent(EM_MOUSE_LEFTCLICK, EM_MOUSE_RIGHT);
            },
            right},
        {"replaced", [](const std::string& n, CEventBinding* s, const CEventBinding*) { CObjectManager::GetSingleton().SetObject(n, s); }, right},
        {"other name set", [](const std::string&, CEventBinding* s, const CEventBinding*) { CObjectManager::GetSingleton().SetObject("another_CEventBinding", s); }, right},
        {"registry emptied", [](const std::string&, CEventBinding*, const CEventBinding*) { CObjectManager::GetSingleton().Finalize(); }, left},
        {"replaced again", [](const std::string& n, CEventBinding* s, const CEventBinding*) { CObjectManager::GetSingleton().SetObject(n, s); }, right},
        {"restored", [](const std::string& n, CEventBinding*, const CEventBinding* o) { CObjectManager::GetSingleton().SetObject(n, const_cast<CEventBinding*>(o)); }, left},
    };
    for (const auto& step : steps)
    {
        step.apply(name, &swapped, &original);
        const CEventBinding* binding = CEventBinding::GetDefaultBinding();
        // GetDefaultBinding runs before this lookup, so after the registry was emptied the new
        // binding is already registered under the name.
        EXPECT_EQ(binding, CObjectManager::GetSingleton().GetObject(name)) << step.change;
        EXPECT_EQ(GenerateOnMouseScript(EM_MOUSE_LEFTCLICK, 1, 2), step.text) << step.change;
    }
}
