#pragma once
// The geometric work of the auto-rigger: a KelmX model as a rigging mesh, a template's bones as
// a rigging skeleton, and the embedded skeleton written into the target model (bones, one bone
// per block, the template's animations) and saved. Runs on the auto-rigger's worker thread.
#include "blockworld/autorig/Mesh.h"
#include "blockworld/autorig/Skeleton.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pinocchio
{
	class VisTester;
}

namespace KelmEngine
{
	class CKelmXModel;

	/** One block of the target: a closed cube of 24 vertices. */
	struct RigCube
	{
		std::vector<int> vertices;
		Pinocchio::Vector3 center;
		uint32_t color = 0;
		double size = 0;
		uint8_t bone = 0;
		bool bound = false;
	};

	namespace RigTransfer
	{
		/** The rigging mesh of the model (welded, inner faces dropped); the target form also has
		* topology, normals and the unit-box normalisation. Null on failure. */
		std::unique_ptr<Pinocchio::Mesh> BuildRigMesh(const CKelmXModel& model, bool templateForm);
		/** The skeleton of the template's bones in its normalised frame; null when they are not one tree. */
		std::unique_ptr<Pinocchio::Skeleton> BuildTemplateSkeleton(const CKelmXModel& model, const Pinocchio::Vector3& offset, double scale);
		/** The model's index array in absolute vertex numbers (each pass's geoset base added). */
		std::vector<int> AbsoluteIndices(const CKelmXModel& model);
		/** Runs of 36 indices naming 24 vertices, over positions already in the rigging frame. */
		std::vector<RigCube> DetectCubes(const CKelmXModel& model, const std::vector<Pinocchio::Vector3>& positions);
		void SnapJointsToCubes(const std::vector<RigCube>& cubes, std::vector<Pinocchio::Vector3>& joints);
		bool SameColourFamily(uint32_t a, uint32_t b);
		/** Writes the rig into the target and saves it; false when the file could not be written. */
		bool TransferRig(CKelmXModel& target, const CKelmXModel& templateModel, const Pinocchio::Mesh& preparedTarget, const Pinocchio::Skeleton& skeleton,
			std::vector<Pinocchio::Vector3> joints, const Pinocchio::VisTester& tester, const std::string& outputPath);
		/** Binds every vertex to bone 0 of the template's copied bones and saves the target. */
		bool BindTargetModelDefault(CKelmXModel& target, const CKelmXModel& templateModel, const std::string& outputPath);
	}
}
