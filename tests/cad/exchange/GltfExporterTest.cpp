/*
 * Exports small scenes to glTF and reads the result back with other readers, so the checks concern
 * the document and not the exporter's inner state. A test builds a scene natively, exports it to a
 * string or file, has the Khronos validator and Assimp accept it where geometry matters, and then
 * compares the tinygltf model with values worked out by hand. The cases cover buffer layout, axis
 * swapping, line and point shapes, joints with skins and animations, and the file forms under a
 * sandbox. Animations live in a process-wide registry, so tests that create them hold a guard that
 * empties it.
 */
#include "cad/exchange/GltfExporter.h"

#include "tests/cad/exchange/ExportFixtures.h"

#include "cad/node/SketchNode.h"
#include "cad/scene/Curve.h"
#include "cad/scene/Joint.h"
#include "cad/scene/MeshSkin.h"
#include "io/FileServices.h"
#include "io/FileUtils.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace qeloce::test
{
namespace
{

/// The document as tinygltf reads it back (from text, or from a file when a path is given).
tinygltf::Model load(const std::string& text, const std::string& path = "") { return KelmTest::loadGltf(text, path); }

/// The file passes the pinned Khronos validator without an error and Assimp
/// reads it with the expected number of vertices over all its meshes.
void checkWithPeers(const std::string& path, unsigned vertices)
{
    KelmTest::expectValidGltf(path);

    Assimp::Importer importer;
    // No post-processing flags are given, so Assimp neither joins nor splits vertices and the
    // count can be compared with what was exported.
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << path << ": " << importer.GetErrorString();
    unsigned count = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        count += scene->mMeshes[i]->mNumVertices;
    EXPECT_EQ(count, vertices) << path;
}

std::string exportText(Scene* scene, bool swapYZ = false, bool pretty = true)
{
    GltfExporter exporter(scene, swapYZ);
    // The starting text shows whether the exporter assigns the string: a scene without geometry
    // must leave it empty, not untouched.
    std::string text = "untouched";
    EXPECT_TRUE(exporter.ExportToString(text, pretty, 0));
    return text;
}

/// Writes the string form to a file and checks it with the peers.
tinygltf::Model exportAndCheck(Scene* scene, const std::string& name, unsigned vertices)
{
    const std::string text = exportText(scene);
    const KelmTest::TempDir folder;
    const std::string path = folder.file(name + ".gltf");
    KelmTest::WriteFile(path, text);
    checkWithPeers(path, vertices);
    // Parsed from the string, so the model does not depend on the temporary file.
    return load(text);
}

std::vector<float> floatsOf(const tinygltf::Model& model, int accessorIndex) { return KelmTest::gltfFloats(model, accessorIndex); }

TEST(GltfExporterTest, BoxNodeDocument)
{
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "box", QEL_BRepPrimAPI::CmdPartBox(1, 2, 3), Color4F(0, 0.5f, 1, 1));
    // Each of the six box faces has its own four vertices, because the normals differ at shared
    // corners.
    const tinygltf::Model model = exportAndCheck(scene.get(), "box", 24);

    EXPECT_EQ(model.asset.generator, "KelmEngine");
    EXPECT_EQ(model.asset.version, "2.0");
    EXPECT_EQ(model.defaultScene, 0);
    ASSERT_EQ(model.scenes.size(), 1u);
    EXPECT_EQ(model.scenes[0].nodes, std::vector<int>{0});
    ASSERT_EQ(model.nodes.size(), 1u);
    EXPECT_EQ(model.nodes[0].name, "box");
    // A node that was never moved has no transform in the document.
    EXPECT_TRUE(model.nodes[0].translation.empty() && model.nodes[0].rotation.empty() &&
                model.nodes[0].scale.empty());
    EXPECT_EQ(model.nodes[0].mesh, 0);
    EXPECT_EQ(model.nodes[0].skin, -1);
    ASSERT_EQ(model.materials.size(), 1u);
    // The material stays white because the node's color is stored per vertex in COLOR_0, and glTF
    // multiplies the two.
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.baseColorFactor, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.metallicFactor, 0.0);
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.roughnessFactor, 1.0);

    ASSERT_EQ(model.meshes.size(), 1u);
    const tinygltf::Primitive& primitive = model.meshes[0].primitives.at(0);
    EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
    EXPECT_EQ(primitive.material, 0);
    const int position = primitive.attributes.at("POSITION");
    const int accessors[] = {position, primitive.attributes.at("NORMAL"), primitive.attributes.at("COLOR_0"),
                             primitive.indices};
    // 24 positions and 24 normals take 12 bytes each, 24 colors 16 bytes each, and 36 indices (12
    // triangles) 4 bytes each. The offsets are the running sums 0, 288, 576 and 960, so the parts
    // follow each other without gaps.
    const size_t counts[] = {24, 24, 24, 36};
    const size_t lengths[] = {288, 288, 384, 144};
    const size_t offsets[] = {0, 288, 576, 960};
    for (int i = 0; i < 4; ++i)
    {
        const tinygltf::Accessor& accessor = model.accessors[accessors[i]];
        const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
        EXPECT_EQ(accessor.count, counts[i]) << i;
        EXPECT_EQ(view.byteLength, lengths[i]) << i;
        EXPECT_EQ(view.byteOffset, offsets[i]) << i;
    }
    // glTF requires the bounds for POSITION; here they are the corners of the 1 by 2 by 3 box.
    EXPECT_EQ(model.accessors[position].minValues, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(model.accessors[position].maxValues, (std::vector<double>{1, 2, 3}));
    const tinygltf::BufferView& indexView = model.bufferViews[model.accessors[primitive.indices].bufferView];
    EXPECT_EQ(indexView.target, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    // A stride belongs to vertex attribute views only, so the index view has none while the
    // position view states its 12 bytes.
    EXPECT_EQ(indexView.byteStride, 0u);
    EXPECT_EQ(model.bufferViews[0].byteStride, 12u);
    const std::vector<float> colors = floatsOf(model, primitive.attributes.at("COLOR_0"));
    EXPECT_EQ((std::vector<float>(colors.begin(), colors.begin() + 4)), (std::vector<float>{0, 0.5f, 1, 1}));
}

TEST(GltfExporterTest, SwapYZAndTransforms)
{
    Held<Scene> scene(Scene::create("s"));
    ShapeNode* node = addShapeNode(*scene, nullptr, "t", stlShape(oneTriangleStl()));
    node->setTranslation(1, 0, 0);
    const tinygltf::Model plain = load(exportText(scene.get()));
    // Once a node has been moved, all three parts are written, even though rotation and scale are
    // still neutral.
    EXPECT_EQ(plain.nodes[0].translation, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(plain.nodes[0].rotation, (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(plain.nodes[0].scale, (std::vector<double>{1, 1, 1}));

    const tinygltf::Model swapped = load(exportText(scene.get(), true));
    const tinygltf::Primitive& primitive = swapped.meshes[0].primitives[0];
    // Each (x, y, z) becomes (x, z, y): the vertex (0, 1, 0) turns into (0, 0, 1), and the normal
    // moves from +z to +y.
    EXPECT_EQ(floatsOf(swapped, primitive.attributes.at("POSITION")),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(floatsOf(swapped, primitive.attributes.at("NORMAL")), (std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}));
    const tinygltf::BufferView& view = swapped.bufferViews[swapped.accessors[primitive.indices].bufferView];
    uint32_t indices[3];
    std::memcpy(indices, swapped.buffers[0].data.data() + view.byteOffset, sizeof indices);
    // Swapping two axes mirrors the shape, so the order of the corners is reversed to keep the
    // front side in line with the normal.
    EXPECT_EQ((std::vector<uint32_t>(indices, indices + 3)), (std::vector<uint32_t>{0, 2, 1}));

    const std::string compact = exportText(scene.get(), false, false);
    ASSERT_FALSE(compact.empty());
    // Trailing line ends are cut off first, so just a line break inside the document counts.
    EXPECT_EQ(compact.substr(0, compact.find_last_not_of('\n') + 1).find('\n'), std::string::npos);
}

TEST(GltfExporterTest, LinesPointsSketchesAndEmptyScenes)
{
    const KelmTest::TempDir temp;
    const std::string folder = temp.path();
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "line", QEL_BRepPrimAPI::CmdPartLine(0, 0, 0, 1, 2, 3));
    ShapeNode* point = addShapeNode(*scene, nullptr, "point", QEL_BRepPrimAPI::CmdPartPoint(1, 2, 3));
    // Being disabled does not keep a shape node out of the export: the point is still expected as
    // node 1.
    point->setEnabled(false);
    SketchNode* sketch = SketchNode::create();
    scene->addNode(sketch);
    sketch->release();
    // The box hangs under a sketch node. Neither of them is exported, which leaves the line and
    // the point as the two nodes.
    addShapeNode(*scene, sketch, "hidden", QEL_BRepPrimAPI::CmdPartBox(1, 1, 1));
    const std::string text = exportText(scene.get());
    KelmTest::WriteFile(folder + "lines.gltf", text);
    KelmTest::expectValidGltf(folder + "/lines.gltf");
    const tinygltf::Model model = load(text);
    ASSERT_EQ(model.nodes.size(), 2u);
    ASSERT_GE(model.nodes[0].mesh, 0);
    ASSERT_GE(model.nodes[1].mesh, 0);
    const tinygltf::Primitive& line = model.meshes[model.nodes[0].mesh].primitives[0];
    EXPECT_EQ(line.mode, TINYGLTF_MODE_LINE_STRIP);
    // The strip is drawn from its positions in order, without an index accessor (-1).
    EXPECT_EQ(line.indices, -1);
    EXPECT_EQ(line.attributes.count("NORMAL"), 0u);
    EXPECT_EQ(model.meshes[model.nodes[1].mesh].primitives[0].mode, TINYGLTF_MODE_POINTS);

    Held<Scene> empty(Scene::create("e"));
    // A shape node without a model, so the scene has nothing to draw.
    addShapeNode(*empty, nullptr, "nothing", nullptr);
    EXPECT_EQ(exportText(empty.get()), "");
    GltfExporter exporter(empty.get(), false);
    // Having nothing to export counts as success, but no file is created.
    EXPECT_TRUE(exporter.ExportToFile(folder + "empty.gltf", true, true, true, false, 0));
    EXPECT_FALSE(std::filesystem::exists(folder + "empty.gltf"));
}

/// root -> child -> tip joints; a skinned box; a plain node "body".
struct SkeletonScene
{
    Held<Scene> scene{Scene::create("rig")};
    // These pointers do not own anything: each node is released once it is in the tree, and the
    // scene keeps it alive.
    Joint* root = nullptr;
    Joint* child = nullptr;
    Joint* tip = nullptr;
    ShapeNode* body = nullptr;

    // A negative count leaves the body without a skin, 0 gives it one slot holding a joint from
    // outside the scene, and n gives n slots that repeat root, child, tip.
    explicit SkeletonScene(int boundJoints)
    {
        root = Joint::create("root");
        scene->addNode(root);
        root->release();
        root->setTranslation(0, 1, 0);
        child = Joint::create("child");
        root->addChild(child);
        child->release();
        tip = Joint::create("tip");
        child->addChild(tip);
        tip->release();
        body = addShapeNode(*scene, nullptr, "body", QEL_BRepPrimAPI::CmdPartBox(1, 1, 1));
        if (boundJoints >= 0)
        {
            auto* skin = new MeshSkin();
            // At least one slot, because the case with 0 needs a place for the foreign joint.
            skin->setJointCount(static_cast<unsigned>(std::max(boundJoints, 1)));
            Joint* joints[] = {root, child, tip};
            for (int i = 0; i < boundJoints; ++i)
                skin->setJoint(joints[i % 3], static_cast<unsigned>(i));
            if (boundJoints == 0)
            {
                // A joint of another scene: no exported joint matches.
                stranger = Joint::create("stranger");
                skin->setJoint(stranger, 0);
            }
            body->getModel()->setSkin(skin);
        }
    }
    ~SkeletonScene()
    {
        // Members are destroyed after this body has run, so the scene is dropped by hand to go
        // first. The foreign joint is in no tree, and its own reference has to be released here.
        scene.reset();
        if (stranger)
            stranger->release();
    }
    Joint* stranger = nullptr;
};

TEST(GltfExporterTest, JointChainSkinAndAnimations)
{
    AnimationRegistryGuard registry;
    SkeletonScene rig(2);
    AnimationManager* manager = AnimationManager::getInstance();
    Animation* animation = manager->createAnimation("walk");
    // Gives up the reference from creation; the registry still holds the animation, which is why
    // it can be used below.
    animation->release();
    // Key times are milliseconds here and seconds in the document, so 500 is read back as 0.5.
    // Channels with two keys use the first two times.
    const uint32_t times[] = {0, 500, 1000};
    const double moves[] = {0, 1, 0, 0, 2, 0, 0, 3, 0};
    // Two quaternions in x, y, z, w order: no turn, then a quarter turn about z.
    const double turns[] = {0, 0, 0, 1, 0, 0, 0.70710678118654752, 0.70710678118654752};
    const double sizes[] = {1, 1, 1, 2, 2, 2};
    ASSERT_TRUE(animation->createChannel(rig.root, 9, 3, times, moves, Curve::LINEAR));
    ASSERT_TRUE(animation->createChannel(rig.child, 8, 2, times, turns, Curve::STEP));
    ASSERT_TRUE(animation->createChannel(rig.tip, 1, 2, times, sizes, Curve::CUBIC_IN_OUT));
    // The body is not a joint, so this channel is left out and "walk" keeps three of its four.
    ASSERT_TRUE(animation->createChannel(rig.body, 9, 3, times, moves, Curve::LINEAR));
    // Drives only a plain node: no channel is exported, so the animation is left out.
    Animation* plainOnly = manager->createAnimation("plainOnly");
    plainOnly->release();
    ASSERT_TRUE(plainOnly->createChannel(rig.body, 9, 3, times, moves, Curve::LINEAR));

    const tinygltf::Model model = exportAndCheck(rig.scene.get(), "rig", 24);
    ASSERT_EQ(model.nodes.size(), 4u);
    EXPECT_EQ(model.nodes[0].name, "root");
    EXPECT_EQ(model.nodes[0].children, std::vector<int>{1});
    EXPECT_EQ(model.nodes[1].children, std::vector<int>{2});
    EXPECT_EQ(model.nodes[3].name, "body");
    // Nodes are numbered in walk order, root 0, child 1, tip 2 and body 3, and the scene lists
    // only those without a parent.
    EXPECT_EQ(model.scenes[0].nodes, (std::vector<int>{0, 3}));
    ASSERT_EQ(model.skins.size(), 1u);
    EXPECT_EQ(model.skins[0].skeleton, 0);
    // The skin names the whole joint chain, although the mesh binds just two of the three.
    EXPECT_EQ(model.skins[0].joints, (std::vector<int>{0, 1, 2}));
    const tinygltf::Accessor& matrices = model.accessors[model.skins[0].inverseBindMatrices];
    EXPECT_EQ(matrices.count, 3u);
    // Three matrices of 16 floats take 3 * 64 = 192 bytes, and they come first in the buffer,
    // ahead of the geometry.
    EXPECT_EQ(model.bufferViews[matrices.bufferView].byteLength, 192u);
    EXPECT_EQ(model.bufferViews[matrices.bufferView].byteOffset, 0u);
    EXPECT_EQ(model.bufferViews[matrices.bufferView].byteStride, 0u);
    const std::vector<float> identity = floatsOf(model, model.skins[0].inverseBindMatrices);
    EXPECT_EQ((std::vector<float>(identity.begin(), identity.begin() + 16)),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    // Two matched joints share each vertex equally; the body moves by the root's
    // pivot, which is the origin here.
    const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
    EXPECT_EQ(model.nodes[3].skin, 0);
    const std::vector<float> weights = floatsOf(model, primitive.attributes.at("WEIGHTS_0"));
    // Two joints get 0.5 each, and the unused places are 0. The matching entries of JOINTS_0 are
    // positions in the skin's joint list, not node numbers.
    EXPECT_EQ((std::vector<float>(weights.begin(), weights.begin() + 4)), (std::vector<float>{0.5f, 0.5f, 0, 0}));
    const tinygltf::BufferView& jointView = model.bufferViews[model.accessors[primitive.attributes.at("JOINTS_0")].bufferView];
    uint16_t slots[4];
    std::memcpy(slots, model.buffers[0].data.data() + jointView.byteOffset, sizeof slots);
    EXPECT_EQ((std::vector<uint16_t>(slots, slots + 4)), (std::vector<uint16_t>{0, 1, 0, 0}));

    ASSERT_EQ(model.animations.size(), 1u);
    const tinygltf::Animation& walk = model.animations[0];
    EXPECT_EQ(walk.name, "walk");
    ASSERT_EQ(walk.channels.size(), 3u);
    const char* const paths[] = {"translation", "rotation", "scale"};
    // The third channel was created with a cubic curve and is exported as LINEAR.
    const char* const interpolations[] = {"LINEAR", "STEP", "LINEAR"};
    const size_t types[] = {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4, TINYGLTF_TYPE_VEC3};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(walk.channels[i].target_node, i);
        // The paths follow the property numbers passed to createChannel: 9 gives a translation, 8
        // a rotation and 1 a scale.
        EXPECT_EQ(walk.channels[i].target_path, paths[i]);
        EXPECT_EQ(walk.samplers[i].interpolation, interpolations[i]);
        const tinygltf::Accessor& output = model.accessors[walk.samplers[i].output];
        EXPECT_EQ(output.type, static_cast<int>(types[i]));
        EXPECT_EQ(model.bufferViews[output.bufferView].byteStride, 0u);
        EXPECT_EQ(model.bufferViews[output.bufferView].target, 0);
    }
    const tinygltf::Accessor& input = model.accessors[walk.samplers[0].input];
    EXPECT_EQ(floatsOf(model, walk.samplers[0].input), (std::vector<float>{0, 0.5f, 1}));
    // glTF requires the bounds of the key times, as players read the length of the animation from
    // them.
    EXPECT_EQ(input.minValues, std::vector<double>{0});
    EXPECT_EQ(input.maxValues, std::vector<double>{1});
    EXPECT_EQ(model.accessors[walk.samplers[1].output].count, 2u);
}

TEST(GltfExporterTest, SkinsThatBindNothingAndADisabledFirstJoint)
{
    AnimationRegistryGuard registry;
    {
        SkeletonScene rig(0);
        // The mesh is still exported in full when its skin matches no exported joint; it just has
        // no joint or weight attributes, and its node refers to no skin.
        const tinygltf::Model model = exportAndCheck(rig.scene.get(), "unbound", 24);
        const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
        EXPECT_EQ(primitive.attributes.count("JOINTS_0"), 0u);
        EXPECT_EQ(primitive.attributes.count("WEIGHTS_0"), 0u);
        EXPECT_EQ(model.nodes[3].skin, -1);
    }
    {
        // Five slots (root, child, tip, root, child) bind their first four; the
        // root listed twice binds once, so three joints share each vertex.
        SkeletonScene rig(5);
        const tinygltf::Model model = exportAndCheck(rig.scene.get(), "five", 24);
        const std::vector<float> weights =
            floatsOf(model, model.meshes[0].primitives[0].attributes.at("WEIGHTS_0"));
        // Computed as a double and then narrowed, so that the exact comparison with the exported
        // floats holds.
        const float third = static_cast<float>(1.0 / 3.0);
        EXPECT_EQ((std::vector<float>(weights.begin(), weights.begin() + 4)),
                  (std::vector<float>{third, third, third, 0}));
    }
    {
        // The first joint in walk order is disabled: no matrices and no
        // animations, and so no skin (readers refuse one without matrices).
        Held<Scene> scene(Scene::create("s"));
        Joint* first = Joint::create("first");
        scene->addNode(first);
        first->release();
        first->setEnabled(false);
        Joint* root = Joint::create("root");
        scene->addNode(root);
        root->release();
        ShapeNode* body = addShapeNode(*scene, nullptr, "body", QEL_BRepPrimAPI::CmdPartBox(1, 1, 1));
        auto* skin = new MeshSkin();
        skin->setJointCount(1);
        skin->setJoint(root, 0);
        body->getModel()->setSkin(skin);
        Animation* animation = AnimationManager::getInstance()->createAnimation("walk");
        animation->release();
        const uint32_t times[] = {0, 1000};
        const double moves[] = {0, 0, 0, 1, 1, 1};
        ASSERT_TRUE(animation->createChannel(root, 9, 2, times, moves, Curve::LINEAR));
        const tinygltf::Model model = exportAndCheck(scene.get(), "disabled", 24);
        // The disabled joint itself is not exported, so the second joint becomes node 0 and the
        // body node 1.
        EXPECT_EQ(model.nodes[0].name, "root");
        EXPECT_TRUE(model.skins.empty());
        EXPECT_TRUE(model.animations.empty());
        EXPECT_EQ(model.nodes[1].skin, -1);
        EXPECT_EQ(model.meshes[0].primitives[0].attributes.count("JOINTS_0"), 0u);
        // 24 positions of 12 bytes make 288; a matrix for the single joint would have shown up as
        // 64.
        EXPECT_EQ(model.bufferViews[0].byteLength, 288u); // positions come first: no matrices
    }
}

/// Turns the sandbox on, with the writable folder in a test folder.
class SandboxedFiles : public KelmEngine::IFileAppServices
{
public:
    explicit SandboxedFiles(const std::string& writable)
        : _previousWritable(KelmEngine::CFileUtils::GetWritablePath())
    {
        // The old path was saved in the initialiser list, before this line replaces it.
        KelmEngine::CFileUtils::SetWritablePath(writable + "/");
        KelmEngine::SetFileAppServices(this);
    }
    ~SandboxedFiles() override
    {
        // The services are taken out before the path is put back, since this object ends here and
        // must not stay registered.
        KelmEngine::SetFileAppServices(nullptr);
        KelmEngine::CFileUtils::SetWritablePath(_previousWritable);
    }
    // A folder that does not exist, so that no file can be found through the module path.
    std::string GetModuleDir() override { return "/nonexistent/"; }
    bool IsSandboxMode() override { return true; }
    void AddToSingletonReleasePool(KelmEngine::CRefCounted*) override {}

private:
    std::string _previousWritable;
};

TEST(GltfExporterTest, FileFormsUnderTheWritableFolder)
{
    const KelmTest::TempDir temp;
    const std::string folder = temp.path();
    const std::string writable = folder + "writable";
    std::filesystem::create_directories(writable);
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "box", QEL_BRepPrimAPI::CmdPartBox(1, 2, 3));
    SandboxedFiles sandbox(writable);

    struct Form
    {
        const char* name;
        bool embedBuffers, binary;
        // Name of the separate buffer file expected beside the document, or null when the data is
        // inside it.
        const char* companion;
    };
    const Form forms[] = {
        {"embedded.gltf", true, false, nullptr},
        {"separate.gltf", false, false, "separate.bin"},
        {"binary.glb", true, true, nullptr},
    };
    for (const Form& form : forms)
    {
        GltfExporter exporter(scene.get(), false);
        ASSERT_TRUE(exporter.ExportToFile(form.name, true, form.embedBuffers, true, form.binary, 0)) << form.name;
        // The relative name given to the exporter has to end up under the writable folder.
        const std::string path = writable + "/" + form.name;
        ASSERT_TRUE(std::filesystem::exists(path)) << form.name;
        if (form.companion)
        {
            EXPECT_TRUE(std::filesystem::exists(writable + "/" + form.companion)) << form.name;
            // Embedded buffers are written as base64 data URIs, so the word must be missing when
            // the data has its own file.
            EXPECT_EQ(KelmTest::ReadFile(path).find("base64"), std::string::npos);
        }
        checkWithPeers(path, 24);
        // Loaded by path this time, because a separate buffer file is found relative to the
        // document.
        const tinygltf::Model model = load("", path);
        // Position, normal, color and indices, the same four in each form.
        EXPECT_EQ(model.accessors.size(), 4u) << form.name;
    }
    EXPECT_EQ(KelmTest::ReadFile(writable + "/embedded.gltf").back(), '\n');

    // One name climbs out of the folder, one is absolute and one is empty. Buffers are not
    // embedded here, so a document and a companion file would both be written if a name got
    // through, and the checks below look for both.
    const char* const refused[] = {"../outside.gltf", "/tmp/kelm_outside_of_the_sandbox.gltf", ""};
    for (const char* name : refused)
    {
        GltfExporter exporter(scene.get(), false);
        EXPECT_FALSE(exporter.ExportToFile(name, true, false, true, false, 0)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "outside.gltf"));
    EXPECT_FALSE(std::filesystem::exists(folder + "outside.bin"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/kelm_outside_of_the_sandbox.gltf"));
}

} // namespace
} // namespace qeloce::test
