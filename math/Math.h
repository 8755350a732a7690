#pragma once

#include <cmath>
#include <limits>
#include <list>
#include <string>
#include <utility>
#include <vector>
#include "math/Radian.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

namespace KelmEngine
{
	class DVector3;
	class Matrix4;
	class Quaternion;
	class Plane;
	class AxisAlignedBox;
	class Ray;
	class Sphere;
	class CShapeSphere;
	class CShapeBox;

	/** Static math helpers, constants and the sine/tangent lookup tables. One instance (table size
	 * 4096) is built before engine code runs and owns the tables. All angles are radians. */
	class Math
	{
	public:
		enum AngleUnit
		{
			ANGLE_DEGREES = 0,
			ANGLE_RADIANS = 1
		};

		static constexpr float PI = 3.14159265358979323846f;
		static constexpr float TWO_PI = 2.0f * 3.14159265358979323846f;
		static constexpr float HALF_PI = 0.5f * 3.14159265358979323846f;
		static constexpr float fDeg2Rad = 3.14159265358979323846f / 180.0f;
		static constexpr float fRad2Deg = 180.0f / 3.14159265358979323846f;
		static constexpr float POS_INFINITY = std::numeric_limits<float>::infinity();
		static constexpr float NEG_INFINITY = -std::numeric_limits<float>::infinity();

		explicit Math(unsigned int trigTableSize = 4096);
		~Math();
		Math(const Math&) = delete;
		Math& operator=(const Math&) = delete;

		static int ISign(int i) { return (i > 0) ? 1 : ((i < 0) ? -1 : 0); }
		static float Sign(float f) { return (f > 0.f) ? 1.0f : ((f < 0.f) ? -1.0f : 0.0f); }
		static float Abs(float f) { return std::fabs(f); }
		static float Sqr(float f) { return f * f; }
		static float Sqrt(float f) { return std::sqrt(f); }
		/** Clamped arc cosine: PI for x <= -1 (and NaN), 0 for x >= 1. */
		static float ACos(float x);
		/** Clamped arc sine: -HALF_PI for x <= -1 (and NaN), HALF_PI for x >= 1. */
		static float ASin(float x);
		static float ATan(float x) { return std::atan(x); }
		static float ATan2(float y, float x) { return std::atan2(y, x); }
		/** Exactly 1/sqrt(x). */
		static float InvSqrt(float x) { return 1.0f / std::sqrt(x); }

		/** Table lookups without interpolation. */
		static float SinTable(float angle);
		static float TanTable(float angle);
		static void buildTrigTables();

		/** rand()-based, in [0, 1]. */
		static float UnitRandom();
		static float RangeRandom(float low, float high);
		static float SymmetricRandom();
		/** The engine's own LCG, independent of rand(); in [0, 1). */
		static void SRandInit(int seed);
		static float SRand();

		static void setAngleUnit(AngleUnit unit) { msAngleUnit = unit; }
		static AngleUnit getAngleUnit() { return msAngleUnit; }
		static float AngleUnitsToRadians(float units);
		static float RadiansToAngleUnits(float radians);
		static float AngleUnitsToDegrees(float units);
		static float DegreesToAngleUnits(float degrees);

		/** Points on an edge or a vertex count as inside. */
		static bool pointInTri2D(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c);
		static bool pointInTri3D(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal);
		static bool RealEqual(float a, float b, float tolerance = std::numeric_limits<float>::epsilon());
		static float gaussianDistribution(float x, float offset = 0.0f, float scale = 1.0f);
		/** floor(log2(n)), -1 for 0. */
		static int log2(unsigned int n);
		/** Smallest power of two >= n; 0 for n <= 0. */
		static int NextPowerOf2(int n);

		/** Steps value toward target by step; true when it arrived. */
		static bool SmoothMoveFloat1(float& value, float target, float step);
		/** Turns angle toward target the short way by step; true when it arrived. */
		static bool SmoothMoveAngle1(float& angle, float target, float step);
		/** Brings an angle into [-PI, PI]. */
		static float ToStandardAngle(float angle);
		static double ToStandardAngle(double angle);
		static bool SmoothMoveVec3(Vector3* result, const Vector3& target, const Vector3& source, float step, float tolerance);
		/** Prefix match where '*' matches the whole rest of the text. */
		static bool MatchString(const std::string& pattern, const std::string& text);
		/** Facing angle about y that turns +x toward target as seen from source; false (facing kept)
		 * when both coincide in x and z. Facing θ means the direction (cos θ, 0, -sin θ). */
		static bool ComputeFacingTarget(const Vector3& target, const Vector3& source, float& facing);
		static bool ComputeFacingTarget(const DVector3& target, const DVector3& source, float& facing);
		static float MinVec3(const Vector3& v);
		static float MaxVec3(const Vector3& v);

		static Vector4 calculateFaceNormal(const Vector3& a, const Vector3& b, const Vector3& c);
		static Vector4 calculateFaceNormalWithoutNormalize(const Vector3& a, const Vector3& b, const Vector3& c);
		static Vector3 calculateBasicFaceNormal(const Vector3& a, const Vector3& b, const Vector3& c);
		static Vector3 calculateBasicFaceNormalWithoutNormalize(const Vector3& a, const Vector3& b, const Vector3& c);
		static Vector3 calculateTangentSpaceVector(const Vector3& position1, const Vector3& position2, const Vector3& position3,
			float u1, float v1, float u2, float v2, float u3, float v3);

		// Matrix builders.
		static void GetMatrixScaling(const Matrix4& m, float* x, float* y, float* z);
		/** A rotation about the billboard position that faces the eye of modelView (or of the current
		 * world * view matrices when null). The flag has no effect. */
		static Matrix4* CreateBillboardMatrix(Matrix4* pOut, const Matrix4* pMatModelView, const Vector3* pBillboardPos, bool bAlignToCamera = true);
		/** Pitch (about x) first, then yaw (about y). */
		static void CameraRotMatrixYawPitch(Matrix4& out, float yaw, float pitch);
		/** View matrix in the column convention (translation in the fourth column). */
		static Matrix4 makeViewMatrix(const Vector3& position, const Quaternion& orientation, const Matrix4* reflectMatrix = nullptr);
		/** Reflection about a unit-normal plane, in the column convention. */
		static Matrix4 buildReflectionMatrix(const Plane& p);

		// Intersection tests; ray distances are in units of the ray's direction vector.
		static std::pair<bool, float> intersects(const Ray& ray, const Plane& plane);
		static std::pair<bool, float> intersects(const Ray& ray, const std::list<Plane>& planes, bool normalIsOutside);
		static std::pair<bool, float> intersects(const Ray& ray, const std::vector<Plane>& planes, bool normalIsOutside);
		/** A sphere wholly behind the ray is a miss. */
		static std::pair<bool, float> intersects(const Ray& ray, const Sphere& sphere, bool discardInside = true);
		static std::pair<bool, float> intersects(const Ray& ray, const AxisAlignedBox& box);
		static bool intersects(const Ray& ray, const AxisAlignedBox& box, float* d1, float* d2);
		static std::pair<bool, float> intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c,
			const Vector3& normal, bool positiveSide = true, bool negativeSide = true);
		static std::pair<bool, float> intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c,
			bool positiveSide = true, bool negativeSide = true);
		static bool intersects(const Sphere& sphere, const AxisAlignedBox& box);
		static bool intersects(const CShapeSphere& sphere, const CShapeBox& box);
		static bool intersects(const Plane& plane, const AxisAlignedBox& box);
		static bool intersects(const Sphere& sphere, const Plane& plane);

		static int mTrigTableSize;
		static float mTrigTableFactor;
		static float* mSinTable;
		static float* mTanTable;

	protected:
		static AngleUnit msAngleUnit;
	};

	float asm_arccos(float r);
	float asm_arcsin(float r);
	float asm_arctan(float r);
	float asm_sin(float r);
	float asm_cos(float r);
	float asm_tan(float r);
	float asm_sqrt(float r);
	float asm_rsq(float r);
	float apx_rsq(float r);
	float asm_ln(float r);
}
