/*
 * Turns animation names and short movement keys into numeric ids and answers which id can stand in
 * for another. Both maps are filled once, by the constructor behind GetInstance, and the static
 * lookups then read them. Short keys and "e_" keys are decided by character tests before the name
 * map is consulted. IsWalkAnimation has no list of its own: it follows the fallback entries until
 * they reach an end.
 */
#include "character/animation/AnimTable.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Position in this list is the animation id.
		const char* const kAnimTableNames[] = {
			"Stand", "Death", "Spell", "Stop", "Walk", "Run", "Dead", "Rise", "StandWound", "CombatWound",
			"CombatCritical", "ShuffleLeft", "ShuffleRight", "Walkbackwards", "Stun", "HandsClosed", "AttackUnarmed", "Attack1H", "Attack2H", "Attack2HL",
			"ParryUnarmed", "Parry1H", "Parry2H", "Parry2HL", "ShieldBlock", "ReadyUnarmed", "Ready1H", "Ready2H", "Ready2HL", "ReadyBow",
			"Dodge", "SpellPrecast", "SpellCast", "SpellCastArea", "NPCWelcome", "NPCGoodbye", "Block", "JumpStart", "Jump", "JumpEnd",
			"Fall", "SwimIdle", "Swim", "SwimLeft", "SwimRight", "SwimBackwards", "AttackBow", "FireBow", "ReadyRifle", "AttackRifle",
			"Loot", "ReadySpellDirected", "ReadySpellOmni", "SpellCastDirected", "SpellCastOmni", "BattleRoar", "ReadyAbility", "Special1H", "Special2H", "ShieldBash",
			"EmoteTalk", "EmoteEat", "EmoteWork", "EmoteUseStanding", "EmoteTalkExclamation", "EmoteTalkQuestion", "EmoteBow", "EmoteWave", "EmoteCheer", "EmoteDance",
			"EmoteLaugh", "EmoteSleep", "EmoteSitGround", "EmoteRude", "EmoteRoar", "EmoteKneel", "EmoteKiss", "EmoteCry", "EmoteChicken", "EmoteBeg",
			"EmoteApplaud", "EmoteShout", "EmoteFlex", "EmoteShy", "EmotePoint", "Attack1HPierce", "Attack2HLoosePierce", "AttackOff", "AttackOffPierce", "Sheath",
			"HipSheath", "Mount", "RunRight", "RunLeft", "MountSpecial", "Kick", "SitGroundDown", "SitGround", "SitGroundUp", "SleepDown",
			"Sleep", "SleepUp", "SitChairLow", "SitChairMed", "SitChairHigh", "LoadBow", "LoadRifle", "AttackThrown", "ReadyThrown", "HoldBow",
			"HoldRifle", "HoldThrown", "LoadThrown", "EmoteSalute", "KneelStart", "KneelLoop", "KneelEnd", "AttackUnarmedOff", "SpecialUnarmed", "StealthWalk",
			"StealthStand", "Knockdown", "EatingLoop", "UseStandingLoop", "ChannelCastDirected", "ChannelCastOmni", "Whirlwind", "Birth", "UseStandingStart", "UseStandingEnd",
			"CreatureSpecial", "Drown", "Drowned", "FishingCast", "FishingLoop", "Fly", "EmoteWorkNoSheathe", "EmoteStunNoSheathe", "EmoteUseStandingNoSheathe", "SpellSleepDown",
			"SpellKneelStart", "SpellKneelLoop", "SpellKneelEnd", "Sprint", "InFlight", "Spawn", "Close", "Closed", "Open", "Opened",
			"Destroy", "Destroyed", "Rebuild", "Custom0", "Custom1", "Custom2", "Custom3", "Despawn", "Hold", "Decay",
			"BowPull", "BowRelease", "ShipStart", "ShipMoving", "ShipStop", "GroupArrow", "Arrow", "CorpseArrow", "GuideArrow", "Sway",
			"DruidCatPounce", "DruidCatRip", "DruidCatRake", "DruidCatRavage", "DruidCatClaw", "DruidCatCower", "DruidBearSwipe", "DruidBearBite", "DruidBearMaul", "DruidBearBash",
			"DragonTail", "DragonStomp", "DragonSpit", "DragonSpitHover", "DragonSpitFly", "EmoteYes", "EmoteNo", "JumpLandRun", "LootHold", "LootUp",
			"StandHigh", "Impact", "LiftOff", "Hover", "SuccubusEntice", "EmoteTrain", "EmoteDead", "EmoteDanceOnce", "Deflect", "EmoteEatNoSheathe",
			"Land", "Submerge", "Submerged", "Cannibalize", "ArrowBirth", "GroupArrowBirth", "CorpseArrowBirth", "GuideArrowBirth"};

		// Missing id, then the id to try instead.
		const int kAnimTableDefaults[][2] = {
			{0, -1}, {5, 4}, {93, 5}, {92, 5}, {13, 5}, {42, 5}, {43, 42}, {44, 42}, {45, 42},
			{41, 0}, {38, 0}, {39, 0}, {37, 0}, {16, 0}, {17, 16}, {18, 16}, {19, 16}, {2, 0}};

		// Keys are case-sensitive, so 'F' walks (4) and 'f' runs (5). The second character counts
		// just for 'a', 'j' and 's'; elsewhere it is ignored, so "fx" still gives 5. For a
		// one-character key c1 is the string's terminator.
		int AnimTableShortKey(char c0, char c1)
		{
			switch (c0)
			{
			case 'F': return 4;
			case 'f': return 5;
			case 'l': return 93;
			case 'r': return 92;
			case 'B':
			case 'b': return 13;
			case 'm': return 91;
			case 'a':
				// "a" gives 16, "a1" 17 and "a2" 19; another second character falls back to 0.
				return c1 == '\0' ? 16 : c1 == '1' ? 17 : c1 == '2' ? 19 : 0;
			case 'j':
				return c1 == '\0' ? 38 : c1 == 's' ? 37 : c1 == 'e' ? 39 : 0;
			case 's':
				switch (c1)
				{
				case '\0': return 41;
				case 'f': return 42;
				case 'b': return 45;
				case 'l': return 44;
				case 'r': return 43;
				default: return 0;
				}
			default: return 0;
			}
		}
	}

	CAnimTable::CAnimTable()
	{
		for (const auto& pair : kAnimTableDefaults)
			m_defaults[pair[0]] = pair[1];
		int id = 0;
		// Ids follow from the order of the list, so a name inserted in the middle shifts all later
		// ids. The numbers written out in AnimTableShortKey, kAnimTableDefaults and the "e_" case
		// would then point at the wrong animations; new names belong at the end.
		for (const char* name : kAnimTableNames)
			m_names[name] = id++;
	}

	CAnimTable& CAnimTable::GetInstance()
	{
		// Constructed during the first call; threads that arrive meanwhile wait until both maps
		// are filled.
		static CAnimTable s_table;
		return s_table;
	}

	int CAnimTable::GetAnimIDByName(const char* sName)
	{
		if (sName == nullptr || sName[0] == '\0')
			return 0;
		const size_t len = strlen(sName);
		// Strings this short don't reach the name map, so a table name needs at least three
		// characters to be found.
		if (len <= 2)
			return AnimTableShortKey(sName[0], sName[1]);
		// Just the third character is looked at: "e_dance" and "e_d" both give 69, "EmoteDance".
		// The length check above guarantees that it exists.
		if (sName[0] == 'e' && sName[1] == '_')
			return sName[2] == 'd' ? 69 : 0;
		const CAnimTable& table = GetInstance();
		auto it = table.m_names.find(sName);
		return it != table.m_names.end() ? it->second : 0;
	}

	int CAnimTable::GetDefaultAnimIDof(int nAnimID)
	{
		const CAnimTable& table = GetInstance();
		auto it = table.m_defaults.find(nAnimID);
		return it != table.m_defaults.end() ? it->second : 0;
	}

	bool CAnimTable::IsWalkAnimation(int nAnimID)
	{
		if (nAnimID >= 1000)
			return false;
		// For example 93 goes to 5 and then 4, which is walking, while 17 goes to 16 and then 0,
		// which is not. An id without an entry, negative ones included, reaches 0 in one step. The
		// loop stops at 0 before its -1 entry could be followed.
		int id = nAnimID;
		// Every chain ends at 0 or 4; the table has no cycles.
		while (id != 0 && id != 4)
			id = GetDefaultAnimIDof(id);
		return id == 4;
	}
}
