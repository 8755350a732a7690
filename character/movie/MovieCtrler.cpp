/*
 * Records one biped's path, actions, effects and dialogs against a movie clock and plays them
 * back. FrameMove drives both directions: recording samples the biped and thins its path, playing
 * advances the clock and performs the keys that fall due. Each kind of key has its own list and
 * cursor, while all share m_fTimeElapsed, which a loop point met in play sets back. Positions are
 * stored relative to m_vPosOffset, so a changed offset moves the whole movie. ToKeyFileText writes
 * the keys as text, and ReadKeys takes them back line by line.
 */
#include "character/movie/MovieCtrler.h"

#include "app/AISimulator.h"
#include "app/Globals.h"
#include "character/biped/BipedObject.h"
#include "core/LuaStringLiteral.h"
#include "io/KelmFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace KelmEngine
{
	namespace
	{
		CMovieCtrler::EffectCaster g_effectCaster = nullptr;

		// Every line of the key file but a dialog's text fits a 300-byte line buffer.
		constexpr int kLineSize = 300;

		/** One "%f"-style entry of the key file: the head, the word cut so that the
		* whole entry with its "\r\n" stays within 299 bytes, and "\r\n". */
		void AppendEntry(std::string& out, const char* sHead, const std::string& sWord)
		{
			std::string line(sHead);
			line += sWord;
			if (line.size() > (size_t)kLineSize - 3)
				line.resize((size_t)kLineSize - 3);
			out += line;
			out += "\r\n";
		}

		std::string Format(const char* sFormat, ...) __attribute__((format(printf, 1, 2)));
		std::string Format(const char* sFormat, ...)
		{
			char buffer[kLineSize];
			va_list args;
			va_start(args, sFormat);
			const int n = std::vsnprintf(buffer, sizeof(buffer), sFormat, args);
			va_end(args);
			return n < 0 ? std::string() : std::string(buffer, std::min((size_t)n, sizeof(buffer) - 1));
		}

		/** The biped's state manager, made on first use as every input source makes it. */
		CBipedStateManager* StateOf(CBipedObject* pBiped) { return pBiped->GetBipedStateManager(true); }
	}

	void CMovieCtrler::SetEffectCaster(EffectCaster caster) { g_effectCaster = caster; }

	CMovieCtrler::~CMovieCtrler()
	{
		if (m_nMode == MOVIE_RECORDING)
			SaveToFile(std::string(kDefaultMovieFile));
	}

	void CMovieCtrler::SetMode(MovieMode mode)
	{
		// Stored before Resume, which reads m_nMode to decide whether the state manager records.
		m_nMode = mode;
		if (mode == MOVIE_RECORDING)
		{
			Resume();
			// The origin is taken at movie time 0 only. Recording resumed at a later time must
			// keep the old origin, or the keys already stored would shift with it.
			if (CBipedObject* biped = GetBiped(); biped && m_fTimeElapsed == 0.f)
			{
				const DVector3 p = biped->GetPosition();
				SetPosOffset(Vector3((float)p.x, (float)p.y, (float)p.z));
			}
		}
		else if (mode == MOVIE_SUSPENDED)
			Suspend();
	}

	void CMovieCtrler::Resume()
	{
		CBipedController::Resume();
		// Resuming in any mode but recording clears the flag, so actions performed by a replay are
		// not reported as new ones.
		if (CBipedObject* biped = GetBiped())
		{
			if (CBipedStateManager* state = biped->GetBipedStateManager(true))
				state->SetRecording(m_nMode == MOVIE_RECORDING);
		}
	}

	void CMovieCtrler::Suspend()
	{
		CBipedController::Suspend();
		if (CBipedObject* biped = GetBiped())
		{
			if (CBipedStateManager* state = biped->GetBipedStateManager(true))
				state->SetRecording(false);
		}
	}

	void CMovieCtrler::SetPosOffset(const Vector3& v)
	{
		m_vPosOffset = v;
		m_flags |= kHasOffset;
	}

	void CMovieCtrler::GetPosOffset(float& x, float& y, float& z)
	{
		x = m_vPosOffset.x;
		y = m_vPosOffset.y;
		z = m_vPosOffset.z;
	}

	// ---- recording keys ----

	bool CMovieCtrler::RecordActionKey(const std::string& sName, float fTime)
	{
		if (m_nMode == MOVIE_PLAYING)
			return false;
		const ActionKey key(sName);
		if (fTime < 0.f)
		{
			// A negative time records over the movie: later keys go first, so the new one ends the
			// list. TrimAfter takes the time by value, so a loop point on the way leaves the movie
			// clock alone.
			m_actionKeys.TrimAfter(m_fTimeElapsed);
			m_actionKeys.Append(m_fTimeElapsed, key);
		}
		else if (fTime == 0.f)
		{
			// At movie time 0 both keys would have time 0, neither earlier than the other, so no
			// loop point would arise.
			if (m_fTimeElapsed <= 0.f)
				return false;
			// the key now, and again at 0: a loop point that starts the movie over
			m_actionKeys.TrimAfter(m_fTimeElapsed);
			// At 12.5 s the list ends in 12.5 and 0. Since 0 is earlier than the 12.5 before it,
			// Walk sets the clock to 0 there and starts again from key 0.
			m_actionKeys.Append(m_fTimeElapsed, key);
			m_actionKeys.Append(0.f, key);
		}
		else
			m_actionKeys.InsertSorted(fTime, key);
		return true;
	}

	bool CMovieCtrler::RecordActionKey(const ActionKey* pKey, float fTime)
	{
		return pKey != nullptr && RecordActionKey(pKey->ToString(), fTime);
	}

	bool CMovieCtrler::RecordActionKey(const char* sAction, float fTime)
	{
		return sAction != nullptr && RecordActionKey(std::string(sAction), fTime);
	}

	namespace
	{
		template <class T>
		void RecordKey(MovieKeyList<T>& keys, float fNow, float fTime, const T& key)
		{
			if (fTime < 0.f)
			{
				keys.TrimAfter(fNow);
				keys.Append(fNow, key);
			}
			else
				keys.InsertSorted(fTime, key);
		}
	}

	void CMovieCtrler::RecordEffectKey(int nEffectID, const std::string& sTarget, float fTime)
	{
		if (m_nMode != MOVIE_PLAYING)
			RecordKey(m_effectKeys, m_fTimeElapsed, fTime, EffectKey(nEffectID, sTarget));
	}

	void CMovieCtrler::RecordEffectKey(int nEffectID, const char* sTarget, float fTime)
	{
		RecordEffectKey(nEffectID, std::string(sTarget ? sTarget : ""), fTime);
	}

	void CMovieCtrler::RecordDialogKey(const std::string& sText, float fTime)
	{
		if (m_nMode != MOVIE_PLAYING)
			RecordKey(m_dialogKeys, m_fTimeElapsed, fTime, sText);
	}

	void CMovieCtrler::RecordDialogKey(const char* sText, float fTime)
	{
		if (sText)
			RecordDialogKey(std::string(sText), fTime);
	}

	// ---- frames ----

	void CMovieCtrler::FrameMove(float fDeltaTime)
	{
		if (m_nMode == MOVIE_RECORDING)
			RecordFrame(fDeltaTime);
		else if (m_nMode == MOVIE_PLAYING)
			PlayFrame(fDeltaTime);
	}

	void CMovieCtrler::RecordFrame(float fDeltaTime)
	{
		CBipedObject* biped = GetBiped();
		if (!biped)
			return;
		const float fNow = m_fTimeElapsed;
		m_positionKeys.TrimAfter(fNow);
		m_actionKeys.TrimAfter(fNow);
		const DVector3 p = biped->GetPosition();
		MoviePositionKey r;
		// Subtracting in double and narrowing only the difference keeps fine steps far from the
		// world origin: near 200000 a float moves in steps of 1/64.
		r.x = (float)(p.x - (double)m_vPosOffset.x);
		r.y = (float)(p.y - (double)m_vPosOffset.y);
		r.z = (float)(p.z - (double)m_vPosOffset.z);
		r.fFacing = biped->GetYaw();
		const int n = m_positionKeys.GetCount();
		// The thinning below compares the present place with the segment between the last two
		// keys, so the first two are appended untested. A mounted biped adds no further path keys,
		// though the clock runs on.
		if (n <= 1)
			m_positionKeys.Append(fNow, r);
		else if (CBipedStateManager* state = StateOf(biped); state && !state->IsMounted())
		{
			const MoviePositionKey& last = m_positionKeys.GetKey(n - 1);
			const MoviePositionKey& prev = m_positionKeys.GetKey(n - 2);
			// Only x and z are compared, so a change of height or facing on the spot still counts
			// as standing. Arriving at 2.0 s and staying until 9.0 s costs two keys, at 2.0 and
			// 9.0.
			if ((float)r.x == (float)last.x && (float)r.z == (float)last.z)
			{
				// standing on the last key: the stay's end follows the arrival
				if ((float)last.x == (float)prev.x && (float)last.z == (float)prev.z)
					m_positionKeys.Replace(n - 1, fNow, r);
				else
					m_positionKeys.Append(fNow, r);
			}
			else
			{
				const float dx = (float)last.x - (float)prev.x;
				const float dz = (float)last.z - (float)prev.z;
				// A last segment shorter than 0.01 is a stay, whose end is kept by appending. One
				// shorter than 0.3 just grows, which keeps tiny steps from filling the list.
				const float fLenSq = dx * dx + dz * dz;
				if (fLenSq < 0.0001f)
					m_positionKeys.Append(fNow, r);
				else if (std::sqrt(fLenSq) < 0.3f)
					m_positionKeys.Replace(n - 1, fNow, r);
				else
				{
					const float ex = (float)r.x - (float)last.x;
					const float ez = (float)r.z - (float)last.z;
					const float fE = std::sqrt(ex * ex + ez * ez);
					const float fD = std::sqrt(fLenSq);
					// The difference of the two unit directions has a squared length of 0.01 at a
					// turn of about 5.7 degrees. A turn of 5 degrees gives 0.0076 and stretches
					// the segment; 10 degrees gives 0.030 and starts a new one.
					const float ux = ex / fE - dx / fD;
					const float uz = ez / fE - dz / fD;
					if (ux * ux + uz * uz >= 0.01f)
						m_positionKeys.Append(fNow, r);
					else
						m_positionKeys.Replace(n - 1, fNow, r);
				}
			}
		}
		m_fTimeElapsed += fDeltaTime;
	}

	void CMovieCtrler::PlayPosition(CBipedObject* biped)
	{
		// Walk gets the clock itself by reference, so a loop point in this list rewinds the whole
		// movie. The cursor names the first key later than now, the place to head for; past the
		// end the last key holds.
		m_positionKeys.Walk(m_fTimeElapsed);
		const MoviePositionKey& key = m_positionKeys.GetKey(m_positionKeys.GetClampedCursor());
		const DVector3 target(key.x + (double)m_vPosOffset.x, key.y + (double)m_vPosOffset.y, key.z + (double)m_vPosOffset.z);
		// PlayFrame comes here each frame; without this test the same walk would be ordered again
		// and again.
		const BipedWayPoint& way = biped->GetLastWayPoint();
		if (way.m_nType == BipedWayPoint::COMMAND_POINT && (float)way.vPos.x == (float)target.x && (float)way.vPos.z == (float)target.z)
			return; // already going there
		const DVector3 me = biped->GetPosition();
		if (way.m_nType != BipedWayPoint::COMMAND_POINT && me.x == target.x && me.z == target.z)
		{
			if (biped->GetYaw() != key.fFacing)
				biped->FacingTarget(key.fFacing);
			return;
		}
		if (CBipedStateManager* state = StateOf(biped))
		{
			const double fData = 1.0;
			state->SetPos(target);
			state->SetAngleDelta(key.fFacing);
			state->AddAction(CBipedStateManager::S_WALK_POINT, &fData);
		}
	}

	void CMovieCtrler::PlayFrame(float fDeltaTime)
	{
		m_fTimeElapsed += fDeltaTime;
		CBipedObject* biped = GetBiped();
		if (!biped)
			return;
		if (!m_positionKeys.IsEmpty())
			PlayPosition(biped);

		if (!m_actionKeys.IsEmpty())
		{
			m_actionKeys.Walk(m_fTimeElapsed);
			const int c = m_actionKeys.GetCursor();
			const int due = m_actionKeys.GetDueIndex();
			// A key is performed when the cursor has moved past it. With keys at 1.0 and 2.0, at
			// 0.5 s the cursor is 0 and key 0 is not yet due; at 1.1 s it is 1 and key 0 is
			// performed; at 1.2 s it is still 1 and nothing repeats. A frame that passes several
			// keys performs the last of them.
			if (c != m_nLastActionCursor && m_actionKeys.GetTime(due) <= m_fTimeElapsed)
			{
				m_nLastActionCursor = c;
				if (CBipedStateManager* state = StateOf(biped))
				{
					const ActionKey& key = m_actionKeys.GetKey(due);
					if (key.IsMount())
						state->AddAction(CBipedStateManager::S_MOUNT, "");
					else
						state->AddAction(CBipedStateManager::S_ACTIONKEY, &key);
				}
			}
		}

		if (!m_effectKeys.IsEmpty())
		{
			m_effectKeys.Walk(m_fTimeElapsed);
			const int c = m_effectKeys.GetCursor();
			const int due = m_effectKeys.GetDueIndex();
			if (c != m_nLastEffectCursor && m_effectKeys.GetTime(due) <= m_fTimeElapsed)
			{
				m_nLastEffectCursor = c;
				const EffectKey& key = m_effectKeys.GetKey(due);
				if (g_effectCaster)
					g_effectCaster(biped, key.m_nEffectID, key.m_sTarget.c_str());
			}
		}

		if (!m_dialogKeys.IsEmpty())
		{
			m_dialogKeys.Walk(m_fTimeElapsed);
			const int c = m_dialogKeys.GetCursor();
			const int due = m_dialogKeys.GetDueIndex();
			if (c != m_nLastDialogCursor && m_dialogKeys.GetTime(due) <= m_fTimeElapsed)
			{
				m_nLastDialogCursor = c;
				// a copy: the script the dialog runs may change the keys
				const std::string text = m_dialogKeys.GetKey(due);
				DisplayDialog(text);
			}
		}
	}

	void CMovieCtrler::SetTime(float fTime)
	{
		CBipedObject* biped = GetBiped();
		if (!biped)
			return;
		m_fTimeElapsed = fTime;
		m_positionKeys.Walk(m_fTimeElapsed);
		m_actionKeys.Walk(m_fTimeElapsed);
		m_dialogKeys.Walk(m_fTimeElapsed);
		if (!m_positionKeys.IsEmpty() && HasOffsetPosition())
		{
			const MoviePositionKey& key = m_positionKeys.GetKey(m_positionKeys.GetClampedCursor());
			biped->SetPosition(DVector3(key.x + (double)m_vPosOffset.x, key.y + (double)m_vPosOffset.y, key.z + (double)m_vPosOffset.z));
			biped->RemoveWayPoint();
		}
		if (CBipedStateManager* state = StateOf(biped))
		{
			state->SetWalkOrRun(false);
			state->SetMounted(false);
		}
		// No cursor equals -1, so the next played frame performs the action key due at the new
		// time even if the cursor has not moved.
		m_nLastActionCursor = -1;
	}

	void CMovieCtrler::DisplayDialog(const std::string& sText)
	{
		CBipedObject* biped = GetBiped();
		if (!biped)
			return;
		// The size counts bytes, not characters: 40 bytes show for 10 s, 16 for 4 s and anything
		// shorter for 3 s.
		int nSeconds = (int)(sText.size() / 4);
		if (nSeconds < 4)
			nSeconds = 3;
		// the identifier and the text go in as literals, whole: no byte of them can end
		// its literal or change the call
		std::string code = "headon_speech.Speek(";
		AppendLuaStringLiteral(code, biped->GetIdentifier());
		code += ", ";
		AppendLuaStringLiteral(code, sText);
		code += ", ";
		code += std::to_string(nSeconds);
		code += ");";
		if (CAISimulator* sim = CGlobals::GetAISim())
			sim->QELDoString(code.c_str(), (int)code.size());
	}

	// ---- the movie key file ----

	std::string CMovieCtrler::ToKeyFileText() const
	{
		std::string out;
		// The "--" heads are for people: no pattern in ReadKeys matches them, so neither the
		// counts nor the offset are read back.
		out += Format("-- position keys #%d offset(%f,%f,%f)\r\n", m_positionKeys.GetCount(), m_vPosOffset.x, m_vPosOffset.y, m_vPosOffset.z);
		for (int i = 0; i < m_positionKeys.GetCount(); ++i)
		{
			const MoviePositionKey& k = m_positionKeys.GetKey(i);
			out += Format("%f pos(%f,%f,%f,%f)\r\n", m_positionKeys.GetTime(i), k.x, k.y, k.z, k.fFacing);
		}
		out += Format("-- action keys #%d\r\n", m_actionKeys.GetCount());
		for (int i = 0; i < m_actionKeys.GetCount(); ++i)
			AppendEntry(out, Format("%f ", m_actionKeys.GetTime(i)).c_str(), m_actionKeys.GetKey(i).ToString());
		out += Format("-- effect keys #%d\r\n", m_effectKeys.GetCount());
		for (int i = 0; i < m_effectKeys.GetCount(); ++i)
		{
			const EffectKey& k = m_effectKeys.GetKey(i);
			AppendEntry(out, Format("%f e(%d) ", m_effectKeys.GetTime(i), k.m_nEffectID).c_str(), k.m_sTarget);
		}
		out += Format("-- dialog keys #%d\r\n", m_dialogKeys.GetCount());
		for (int i = 0; i < m_dialogKeys.GetCount(); ++i)
		{
			// the reader takes a dialog whole, up to its two bytes 13: so it is written whole
			out += Format("%f\r\n", m_dialogKeys.GetTime(i));
			out += m_dialogKeys.GetKey(i);
			out += "\r\r";
		}
		return out;
	}

	void CMovieCtrler::SaveToFile(const std::string& sFileName)
	{
		CKelmFile file;
		if (file.CreateNewFile(sFileName.c_str(), true))
		{
			const std::string text = ToKeyFileText();
			file.WriteString(text);
			file.close();
		}
		SetMode(MOVIE_SUSPENDED);
	}

	void CMovieCtrler::LoadFromFile(const std::string& sSpec)
	{
		if (CBipedObject* biped = GetBiped())
		{
			const DVector3 p = biped->GetPosition();
			SetPosOffset(Vector3((float)p.x, (float)p.y, (float)p.z));
		}
		// "file [pos(x,y,z)]": the name is the first word
		size_t begin = 0;
		while (begin < sSpec.size() && std::isspace((unsigned char)sSpec[begin]))
			++begin;
		size_t end = begin;
		while (end < sSpec.size() && sSpec[end] != '\0' && !std::isspace((unsigned char)sSpec[end]))
			++end;
		if (end == begin)
			return;
		const std::string sFileName = sSpec.substr(begin, end - begin);
		float x = 0.f, y = 0.f, z = 0.f;
		// All three numbers must be there or the offset stays. With the biped at (100,0,50),
		// "pos(1,0,2)" gives (101,0,52).
		if (std::sscanf(sSpec.c_str() + end, " pos(%f,%f,%f)", &x, &y, &z) == 3)
			SetPosOffset(m_vPosOffset + Vector3(x, y, z));

		CKelmFile file(sFileName.c_str());
		// Checked ahead of ReadKeys, which clears the lists first: the old keys survive a missing
		// or empty file.
		if (file.isEof())
			return;
		ReadKeys(file);
	}

	void CMovieCtrler::ReadKeys(CKelmFile& file)
	{
		m_positionKeys.Clear();
		m_actionKeys.Clear();
		m_effectKeys.Clear();
		m_dialogKeys.Clear();
		char line[kLineSize];
		// a word of a line is never longer than the line: every "%s" is bounded by it
		char word[kLineSize];
		while (!file.isEof())
		{
			if (file.GetNextLine(line, kLineSize) <= 0)
				break;
			float fTime = 0.f;
			MoviePositionKey pos;
			float x = 0.f, y = 0.f, z = 0.f;
			// The patterns run from the narrowest to the widest, since "%f %299s" would match
			// position and effect lines too. A sixth item is an action at the same time: "1.5
			// pos(1,0,2,0) x" yields two keys.
			int n = std::sscanf(line, "%f pos(%f,%f,%f,%f) %299s", &fTime, &x, &y, &z, &pos.fFacing, word);
			if (n >= 5)
			{
				pos.x = x;
				pos.y = y;
				pos.z = z;
				// Appended in file order, not sorted: a time earlier than the one before it is how
				// a loop point is stored.
				m_positionKeys.Append(fTime, pos);
				if (n == 6)
					m_actionKeys.Append(fTime, ActionKey(word));
				continue;
			}
			int nEffectID = 0;
			if (std::sscanf(line, "%f e(%d) %299s", &fTime, &nEffectID, word) == 3)
			{
				m_effectKeys.Append(fTime, EffectKey(nEffectID, word));
				continue;
			}
			// Two items make an action, a time alone opens a dialog, and a head line matches
			// nothing and is passed over.
			n = std::sscanf(line, "%f %299s", &fTime, word);
			if (n == 2)
				m_actionKeys.Append(fTime, ActionKey(word));
			else if (n == 1)
			{
				// the text: every byte up to two bytes 13 (taken too) or the end
				const char* buffer = file.getBuffer();
				const uint64_t size = file.getSize();
				uint64_t start = file.getPos();
				// the text begins on the line after the time: the line reader leaves the time
				// line's end unread when the line exactly fills its room
				while (start < size && (buffer[start] == '\r' || buffer[start] == '\n'))
					++start;
				uint64_t stop = start;
				// A lone byte 13 belongs to the text. With "Hi" at 40 and the pair at 42, stop is
				// 42 and reading goes on at 44.
				while (stop < size && !(buffer[stop] == '\r' && stop + 1 < size && buffer[stop + 1] == '\r'))
					++stop;
				std::string text(buffer + start, buffer + stop);
				uint64_t next = stop + 2;
				if (stop >= size)
				{
					next = size;
					// a file cut inside the two bytes 13 keeps only the text
					if (!text.empty() && text.back() == '\r')
						text.pop_back();
				}
				m_dialogKeys.Append(fTime, text);
				file.seek((int)next);
			}
		}
	}
}
