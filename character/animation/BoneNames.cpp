/*
 * Derives a bone's id, flags and upper-body mark from its name, and a name from its id. SetName
 * first splits a brace tag off the text; AutoSetBoneInfoFromName then compares the remaining name
 * with the keyword tables. When it recognises a known bone it clears the name, and GetIdentifier
 * later fills in the canonical one from the id.
 */
#include "character/animation/Bone.h"

#include "util/StringHelper.h"

#include <cctype>

namespace KelmEngine
{
	namespace
	{
		// Indexed directly by bone id, hence the null in place 0; the order of the entries must
		// not change.
		const char* const kKnownBoneNames[Bone::MAX_KNOWN_BONE_ID + 1] = {nullptr,
			"Root", "Pelvis", "Spine", "L_Thigh", "L_Calf", "L_Foot", "R_Thigh", "R_Calf", "R_Foot", "L_Clavicle",
			"L_UpperArm", "L_Forearm", "L_Hand", "R_Clavicle", "R_UpperArm", "R_Forearm", "R_Hand", "Head", "Neck", "L_Toe0",
			"R_Toe0", "R_Finger0", "L_Finger0", "Spine1", "Spine2", "Spine3", "forehand", "L_eyelid", "R_eyelid", "L_eye",
			"R_eye", "B_eyelid", "upper_lip", "L_lip", "R_lip", "B_lip", "chin", "R_Finger01", "L_Finger01", "R_Finger1",
			"L_Finger1", "R_Finger11", "L_Finger11", "R_Finger2", "L_Finger2", "R_Finger21", "L_Finger21"};

		struct BoneKeyword
		{
			const char* keyword;
			int boneID;
			bool upperBody;
		};

		// Names after the "att_" prefix of an attachment bone.
		const BoneKeyword kAttachmentKeywords[] = {
			{"lefthand", -2, true}, {"righthand", -1, true}, {"head", -11, true}, {"text", -3, false},
			{"ground", -4, false}, {"leftshoulder", -6, false}, {"rightshoulder", -5, false}, {"boots", -18, true},
			{"mouth", -19, false}, {"face", -12, false}, {"overhead", -12, false}, {"leftear", -13, false},
			{"rightear", -14, false}, {"back", -15, false}, {"waist", -16, false}, {"neck", -17, true}};

		// Word endings of well-known bones, tested in this order; '?' matches any character.
		const BoneKeyword kKnownBonePatterns[] = {
			{"r?hand", 17, true}, {"l?hand", 13, true}, {"l?foot", 6, false}, {"r?foot", 9, false},
			{"l?upperarm", 11, true}, {"r?upperarm", 15, true}, {"pelvis", 2, false}, {"spine", 3, true},
			{"spine1", 24, true}, {"spine2", 25, false}, {"spine3", 26, false}, {"l?thigh", 4, false},
			{"r?thigh", 7, false}, {"l?calf", 5, false}, {"r?calf", 8, false}, {"l?forearm", 12, true},
			{"r?forearm", 16, true}, {"l?clavicle", 10, true}, {"r?clavicle", 14, true}, {"l?toe0", 20, false},
			{"r?toe0", 21, false}, {"neck", 19, true}, {"l?finger0", 23, true}, {"r?finger0", 22, true},
			{"l?finger1", 41, true}, {"r?finger1", 40, true}};
	}

	const char* Bone::GetKnownBoneName(int nBoneID)
	{
		return nBoneID >= 1 && nBoneID <= MAX_KNOWN_BONE_ID ? kKnownBoneNames[nBoneID] : nullptr;
	}

	const std::string& Bone::GetIdentifier()
	{
		// The made-up name is stored, so boneID and boneIndex must be final before the first call.
		// An unnamed bone with id 0 and index 12 becomes "12".
		if (name.empty())
		{
			if (boneID <= 0)
				name = std::to_string(boneIndex);
			else if (const char* known = GetKnownBoneName(boneID))
				name = known;
			else
				name = "Unknown" + std::to_string(boneIndex);
		}
		return name;
	}

	void Bone::SetName(const std::string& text)
	{
		const size_t open = text.find('{');
		const size_t close = text.rfind('}');
		if (open != std::string::npos && close != std::string::npos)
		{
			// "Hand {x=1}" gives the name "Hand" and the tag "{x=1}": one space before the brace
			// is dropped and the braces stay in the tag.
			size_t nameEnd = open;
			if (nameEnd > 0 && text[nameEnd - 1] == ' ')
				--nameEnd;
			name = text.substr(0, nameEnd);
			tag = close > open ? text.substr(open, close - open + 1) : text.substr(open);
		}
		else
		{
			name = text;
			tag.clear();
		}
	}

	void Bone::AutoSetBoneInfoFromName()
	{
		// A positive id is kept as it is; zero and attachment ids can still be derived again.
		if (name.empty() || boneID > 0)
			return;
		std::string lower = name;
		for (char& c : lower)
			c = (char)std::tolower((unsigned char)c);

		// Reads one-letter suffixes from the end, two characters at a time. "cape_b_u" sets the
		// upper flag, then the billboard flag, and stops at "e" because no underscore precedes it.
		for (int i = (int)lower.size() - 1; i >= 1 && lower[(size_t)i - 1] == '_'; i -= 2)
		{
			if (lower[(size_t)i] == 'b')
				flags |= BONE_BILLBOARDED;
			else if (lower[(size_t)i] == 'u')
				flags |= BONE_UPPER_SUFFIX;
		}

		// The rest must equal a keyword exactly. An unknown one leaves boneID alone, and the word
		// patterns below are not tried.
		if (lower.size() >= 5 && lower.compare(0, 4, "att_") == 0)
		{
			const std::string rest = lower.substr(4);
			for (const BoneKeyword& k : kAttachmentKeywords)
			{
				if (rest == k.keyword)
				{
					boneID = k.boneID;
					if (k.upperBody)
						isUpperBodyBone = true;
					break;
				}
			}
			return;
		}

		if (StringHelper::StrEndsWithWord(lower, "mount") || StringHelper::StrEndsWithWord(lower, "shield"))
		{
			boneID = ATTACHMENT_ID_ZERO;
			return;
		}
		if (StringHelper::StrEndsWithWord(lower, "mount?") || StringHelper::StrEndsWithWord(lower, "mount??"))
		{
			const size_t n = lower.size();
			const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
			// With a single digit the character before it is the "t" of "mount", which counts as
			// 0. "mount5" gives 5 and id -24, "mount12" gives 12 and id -31.
			const int number = digit(lower[n - 2]) * 10 + digit(lower[n - 1]);
			boneID = number < 1 ? (int)ATTACHMENT_ID_ZERO : -(number + 19);
			if (number >= 1 && number <= 7)
				isUpperBodyBone = true;
			return;
		}
		for (const BoneKeyword& k : kKnownBonePatterns)
		{
			if (StringHelper::StrEndsWithWord(lower, k.keyword))
			{
				boneID = k.boneID;
				// Emptied so that GetIdentifier returns the canonical name: an ending of "l foot"
				// gets id 6 and reads back as "L_Foot".
				name.clear();
				if (k.upperBody)
					isUpperBodyBone = true;
				return;
			}
		}
		const size_t head = lower.find("head");
		if (head != std::string::npos)
		{
			// "Head" must be the last word: "bip01 head" matches, "forehead" does not. Either way
			// the search ends here, before the "upper" test.
			if (head + 4 == lower.size() && (head == 0 || lower[head - 1] == ' ' || lower[head - 1] == '_'))
			{
				boneID = 18;
				name.clear();
				isUpperBodyBone = true;
			}
			return;
		}
		if (StringHelper::StrEndsWithWord(lower, "upper"))
			isUpperBodyBone = true;
	}
}
