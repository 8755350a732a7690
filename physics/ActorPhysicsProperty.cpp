// Actor properties as table text, e.g. {Mass=2, Friction=0.8, LinearFactorX=1}.
#include "physics/IKelmPhysics.h"
#include "math/NumberCast.h"
#include "physics/PhysicsWorld.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELObjectProxy.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace KelmEngine
{
	namespace
	{
		typedef IKelmPhysicsActor PhysActor;

		enum class PropertyKind
		{
			Number,
			Integer,
			Vector,
		};

		/** One key (or X, Y, Z key triple) and the actor's getter and setter behind it. */
		struct ActorPropertyKey
		{
			// For a vector this is a prefix: "LinearFactor" stands for the fields LinearFactorX,
			// LinearFactorY and LinearFactorZ.
			const char* name;
			PropertyKind kind;
			// Only the getter and setter that match kind are set and the rest are null, so kind
			// must be checked before a call. They point to virtual methods of the interface, so a
			// call reaches the concrete actor's override.
			float (PhysActor::*getNumber)();
			void (PhysActor::*setNumber)(float);
			int32_t (PhysActor::*getInteger)();
			void (PhysActor::*setInteger)(int32_t);
			KELMVECTOR3 (PhysActor::*getVector)();
			void (PhysActor::*setVector)(const KELMVECTOR3&);
		};

		// The three helpers tie each kind to the right pair of pointers. A new property of one of
		// these kinds needs just another row in the table below, with no change to the code that
		// reads or writes the text.
		constexpr ActorPropertyKey PropNumber(const char* name, float (PhysActor::*get)(), void (PhysActor::*set)(float))
		{
			return ActorPropertyKey{name, PropertyKind::Number, get, set, nullptr, nullptr, nullptr, nullptr};
		}
		constexpr ActorPropertyKey PropInteger(const char* name, int32_t (PhysActor::*get)(), void (PhysActor::*set)(int32_t))
		{
			return ActorPropertyKey{name, PropertyKind::Integer, nullptr, nullptr, get, set, nullptr, nullptr};
		}
		constexpr ActorPropertyKey PropVector(const char* name, KELMVECTOR3 (PhysActor::*get)(), void (PhysActor::*set)(const KELMVECTOR3&))
		{
			return ActorPropertyKey{name, PropertyKind::Vector, nullptr, nullptr, nullptr, nullptr, get, set};
		}

		/** The keys in the order they are applied and written: later keys see earlier ones. */
		const ActorPropertyKey g_actorPropertyKeys[] = {
			PropNumber("Mass", &PhysActor::GetMass, &PhysActor::SetMass),
			PropVector("LocalInertia", &PhysActor::GetLocalInertia, &PhysActor::SetLocalInertia),
			PropVector("Gravity", &PhysActor::GetGravity, &PhysActor::SetGravity),
			PropNumber("LinearDamping", &PhysActor::GetLinearDamping, &PhysActor::SetLinearDamping),
			PropNumber("AngularDamping", &PhysActor::GetAngularDamping, &PhysActor::SetAngularDamping),
			PropVector("LinearFactor", &PhysActor::GetLinearFactor, &PhysActor::SetLinearFactor),
			PropVector("AngularFactor", &PhysActor::GetAngularFactor, &PhysActor::SetAngularFactor),
			PropVector("LinearVelocity", &PhysActor::GetLinearVelocity, &PhysActor::SetLinearVelocity),
			PropVector("AngularVelocity", &PhysActor::GetAngularVelocity, &PhysActor::SetAngularVelocity),
			PropInteger("Flags", &PhysActor::GetFlags, &PhysActor::SetFlags),
			PropInteger("ActivationState", &PhysActor::GetActivationState, &PhysActor::SetActivationState),
			PropNumber("DeactivationTime", &PhysActor::GetDeactivationTime, &PhysActor::SetDeactivationTime),
			PropNumber("Restitution", &PhysActor::GetRestitution, &PhysActor::SetRestitution),
			PropNumber("Friction", &PhysActor::GetFriction, &PhysActor::SetFriction),
			PropNumber("RollingFriction", &PhysActor::GetRollingFriction, &PhysActor::SetRollingFriction),
			PropNumber("SpinningFriction", &PhysActor::GetSpinningFriction, &PhysActor::SetSpinningFriction),
			PropNumber("ContactStiffness", &PhysActor::GetContactStiffness, &PhysActor::SetContactStiffness),
			PropNumber("ContactDamping", &PhysActor::GetContactDamping, &PhysActor::SetContactDamping),
			PropInteger("IslandTag", &PhysActor::GetIslandTag, &PhysActor::SetIslandTag),
			PropInteger("CompanionId", &PhysActor::GetCompanionId, &PhysActor::SetCompanionId),
			PropNumber("HitFraction", &PhysActor::GetHitFraction, &PhysActor::SetHitFraction),
			PropInteger("CollisionFlags", &PhysActor::GetCollisionFlags, &PhysActor::SetCollisionFlags),
			PropNumber("CcdSweptSphereRadius", &PhysActor::GetCcdSweptSphereRadius, &PhysActor::SetCcdSweptSphereRadius),
			PropNumber("CcdMotionThreshold", &PhysActor::GetCcdMotionThreshold, &PhysActor::SetCcdMotionThreshold),
		};

		/** The field's number, or nothing when it is missing or not a number. */
		bool ReadPropertyNumber(const QEL::QELObjectProxy& table, const std::string& key, double* pValue)
		{
			// On failure *pValue is left alone, so callers must set their fallback first. A field
			// of another type is refused, not converted.
			QEL::QELObjectProxy field = table.GetField(key);
			if (field.GetType() != QEL::QELObjectType_Number)
				return false;
			*pValue = (double)field;
			return true;
		}

		/** Truncates toward zero, saturating at the int32 range; NaN gives 0. */
		int32_t SaturateToInt32(double value) { return KelmEngine::SaturatingCast<int32_t>(value); }

		/** Narrows to float; values beyond its range become infinities. */
		float NarrowToFloat(double value)
		{
			// The range is checked before the cast because converting a double outside float's
			// range is undefined in C++; 1e39 becomes infinity here. NaN fails both comparisons
			// and goes through the cast as NaN.
			if (value > (double)std::numeric_limits<float>::max())
				return std::numeric_limits<float>::infinity();
			if (value < -(double)std::numeric_limits<float>::max())
				return -std::numeric_limits<float>::infinity();
			return (float)value;
		}
	}

	// Parses the text into a table and hands each number found under a known key to the matching
	// setter. A property the text does not name keeps its value.
	void CPhysicsWorld::SetActorPhysicsProperty(IKelmPhysicsActor* pActor, const char* sProperty)
	{
		if (pActor == nullptr || sProperty == nullptr)
			return;
		QEL::QELObjectProxy table = QEL::QELHelper::StringToQELTable(sProperty, (int)std::strlen(sProperty));
		// Text that does not yield a table changes nothing on the actor.
		if (table.GetType() != QEL::QELObjectType_Table)
			return;
		const std::string suffixes[3] = {"X", "Y", "Z"};
		// The loop follows the key table, not the text, so {Friction=0.8, Mass=2} still sets the
		// mass first, and names without a row are ignored.
		for (const ActorPropertyKey& key : g_actorPropertyKeys)
		{
			double value = 0;
			if (key.kind == PropertyKind::Vector)
			{
				// A vector is applied when its X key holds a number; a missing Y or Z counts as 0.
				const std::string name(key.name);
				// {LinearFactorY=1} alone is skipped here, while {LinearFactorX=1} sets (1, 0, 0)
				// and drops the actor's earlier Y and Z.
				if (!ReadPropertyNumber(table, name + suffixes[0], &value))
					continue;
				// These zeros are the fallback for the two reads below, whose results can be
				// ignored because a failed read does not touch its target.
				double y = 0, z = 0;
				ReadPropertyNumber(table, name + suffixes[1], &y);
				ReadPropertyNumber(table, name + suffixes[2], &z);
				(pActor->*key.setVector)(KELMVECTOR3{NarrowToFloat(value), NarrowToFloat(y), NarrowToFloat(z)});
			}
			else if (ReadPropertyNumber(table, key.name, &value))
			{
				// An integer key loses its fraction and is held to the int32 range: Flags=3.7
				// arrives as 3, and 1e10 as 2147483647.
				if (key.kind == PropertyKind::Integer)
					(pActor->*key.setInteger)(SaturateToInt32(value));
				else
					(pActor->*key.setNumber)(NarrowToFloat(value));
			}
		}
	}

	// Calls the getter of each row in the key table and stores the values under the same names
	// that SetActorPhysicsProperty looks up.
	const char* CPhysicsWorld::GetActorPhysicsProperty(IKelmPhysicsActor* pActor)
	{
		if (pActor == nullptr)
			return "";
		QEL::QELObjectProxy table;
		table.AsTable();
		for (const ActorPropertyKey& key : g_actorPropertyKeys)
		{
			const std::string name(key.name);
			if (key.kind == PropertyKind::Vector)
			{
				// The getter runs once, so the three components come from the same reading of the
				// actor.
				const KELMVECTOR3 v = (pActor->*key.getVector)();
				// Widening a float to double is exact, as is int32 to double for the integer keys,
				// so the table holds the actor's values unrounded.
				table[name + "X"] = (double)v.x;
				table[name + "Y"] = (double)v.y;
				table[name + "Z"] = (double)v.z;
			}
			else if (key.kind == PropertyKind::Integer)
				table[name] = (double)(pActor->*key.getInteger)();
			else
				table[name] = (double)(pActor->*key.getNumber)();
		}
		// One string serves every call, whichever world or actor is asked, and keeps the returned
		// pointer valid after the method ends. The next call reuses it, so a caller that needs two
		// texts at once must copy the first.
		static std::string s_text;
		QEL::QELHelper::QELTableToString(nullptr, table, s_text, 0);
		return s_text.c_str();
	}
}
