/*
 * Checks the camera's cached matrices, its listeners, its link to a node and scene, and the
 * mapping between world and window coordinates. Matrices are read once to fill the caches, then an
 * input is changed and the matrices are read again, so a cache that was not dropped shows up as an
 * old value. The fixture supplies a camera on a node ten units up the z axis; the first two tests
 * build their own objects because they need a camera without a node or control over which camera
 * becomes active.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/scene/Camera.h"
#include "cad/scene/Node.h"
#include "cad/scene/Scene.h"

using qeloce::Camera;
using qeloce::Matrix;
using qeloce::Node;
using qeloce::Ray;
using qeloce::Rectangle;
using qeloce::Scene;
using qeloce::Vector3;

namespace
{
struct CountingCameraListener : Camera::Listener
{
    void cameraChanged(Camera*) override { ++calls; }
    int calls = 0;
};

// With the default tolerance of 0 the elements must be equal, not just close.
void expectMatrix(const Matrix& a, const Matrix& b, double tolerance = 0.0)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

/// A scene with a camera node at (0, 0, 10) looking down -z.
struct CameraFixture : ::testing::Test
{
    CameraFixture()
    {
        camera = Camera::createPerspective(60, 4.0f / 3.0f, 1, 100);
        cameraNode = scene->addNode("camera");
        cameraNode->setCamera(camera);
        // The node holds its own reference after setCamera, so the creation reference can go; the
        // raw camera pointer stays usable as long as the node keeps the camera.
        camera->release();
        cameraNode->setTranslation(0, 0, 10);
        scene->addNode(cameraNode);
        scene->setActiveCamera(camera);
    }
    // The scene is the one reference the fixture owns; node and camera are borrowed from it and
    // are not released here.
    ~CameraFixture() override { scene->release(); }

    // Default member initialisers run before the constructor body, so the scene exists when the
    // body adds the node.
    Scene* scene = Scene::create("camera");
    Camera* camera = nullptr;
    Node* cameraNode = nullptr;
    const Rectangle viewport{0, 0, 800, 600};
};
} // namespace

TEST(CadCamera, CachesFollowTheirDependencies)
{
    Camera* camera = Camera::createPerspective(60, 1.5f, 0.1f, 100);
    EXPECT_EQ(camera->getZoomX(), 0.0f);
    // Without a node the view is the identity, which is why the view-projection below equals the
    // projection alone.
    EXPECT_TRUE(camera->getViewMatrix().isIdentity());
    Matrix projection;
    Matrix::createPerspective(60, 1.5f, 0.1f, 100, &projection);
    expectMatrix(camera->getProjectionMatrix(), projection);
    expectMatrix(camera->getViewProjectionMatrix(), projection);

    CountingCameraListener listener;
    camera->addListener(&listener);
    // Registering the same listener twice is kept as two entries, so one change makes two calls.
    camera->addListener(&listener);
    camera->setNearPlane(1);
    EXPECT_EQ(listener.calls, 2);
    Matrix::createPerspective(60, 1.5f, 1, 100, &projection);
    expectMatrix(camera->getViewProjectionMatrix(), projection);

    Matrix custom;
    Matrix::createScale(2, 2, 2, &custom);
    camera->setProjectionMatrix(custom);
    // The new angle is stored but hidden by the custom matrix; it takes effect after
    // resetProjectionMatrix, where 30 degrees is expected.
    camera->setFieldOfView(30);
    expectMatrix(camera->getProjectionMatrix(), custom);
    camera->resetProjectionMatrix();
    Matrix::createPerspective(30, 1.5f, 1, 100, &projection);
    expectMatrix(camera->getProjectionMatrix(), projection);
    const int calls = listener.calls;
    // With no custom matrix left to drop, a reset changes nothing and notifies nobody.
    camera->resetProjectionMatrix();
    EXPECT_EQ(listener.calls, calls);

    CountingCameraListener stranger;
    // Removing a listener that was never added has no effect, and removing a registered one takes
    // out a single entry. One of the two entries remains, hence exactly one more call.
    camera->removeListener(&stranger);
    camera->removeListener(&listener);
    camera->setAspectRatio(1);
    EXPECT_EQ(listener.calls, calls + 1);
    camera->release();
}

TEST(CadCamera, ActiveCameraOfTheScene)
{
    Node* lonely = Node::create("lonely");
    EXPECT_TRUE(lonely->getViewMatrix().isIdentity());
    EXPECT_TRUE(lonely->getActiveCameraTranslationWorld().isZero());
    lonely->release();

    Scene* scene = Scene::create("active");
    Camera* first = Camera::createOrthographic(10, 10, 1, 1, 10);
    Camera* second = Camera::createOrthographic(5, 5, 1, 1, 10);
    Node* a = Node::create("a");
    Node* b = Node::create("b");
    a->setCamera(first);
    b->setCamera(second);
    EXPECT_EQ(first->getNode(), a);
    scene->addNode(a);
    // The first camera to enter the scene becomes active, and a later one does not displace it.
    EXPECT_EQ(scene->getActiveCamera(), first);
    scene->addNode(b);
    EXPECT_EQ(scene->getActiveCamera(), first);
    // One reference from creation, one held by node a and one for being the active camera.
    EXPECT_EQ(first->getRefCount(), 3u);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (auto* r : {static_cast<qeloce::Ref*>(first), static_cast<qeloce::Ref*>(second),
                    static_cast<qeloce::Ref*>(a), static_cast<qeloce::Ref*>(b)})
        r->release();
    scene->release();
}

TEST_F(CameraFixture, MovingTheNodeMakesTheViewStale)
{
    CountingCameraListener listener;
    camera->addListener(&listener);
    Matrix expected;
    Matrix::createTranslation(0, 0, -10, &expected);
    // The view is the inverse of the node's placement, so z = 10 becomes -10. Reading it here also
    // fills the cache that the move must invalidate.
    expectMatrix(camera->getViewMatrix(), expected);
    cameraNode->setTranslation(0, 0, 20);
    EXPECT_EQ(listener.calls, 1);
    Matrix::createTranslation(0, 0, -20, &expected);
    expectMatrix(camera->getViewMatrix(), expected);
    Matrix::createTranslation(0, 0, 20, &expected);
    expectMatrix(camera->getInverseViewMatrix(), expected, 1e-12);
    EXPECT_DOUBLE_EQ(cameraNode->getActiveCameraTranslationWorld().z, 20.0);
    // The listener lives on the stack while the camera lasts until the fixture is destroyed, so it
    // has to be unregistered first.
    camera->removeListener(&listener);
}

TEST_F(CameraFixture, ProjectUnprojectAndPick)
{
    float x, y, depth;
    // The origin lies on the viewing axis and lands in the middle of the viewport, at 800 / 2 and
    // 600 / 2.
    camera->project(viewport, Vector3(0, 0, 0), &x, &y, &depth);
    EXPECT_FLOAT_EQ(x, 400);
    EXPECT_FLOAT_EQ(y, 300);

    const Vector3 point(1.5, -2, -3);
    Vector3 screen;
    camera->project(viewport, point, &screen);
    Vector3 back;
    // Window coordinates and depth pass through float, so the round trip is compared at 1e-3.
    camera->unproject(viewport, static_cast<float>(screen.x), static_cast<float>(screen.y),
                      static_cast<float>(screen.z), &back);
    EXPECT_NEAR(back.x, point.x, 1e-3);
    EXPECT_NEAR(back.y, point.y, 1e-3);
    EXPECT_NEAR(back.z, point.z, 1e-3);

    Vector3 onAxis;
    camera->unproject(viewport, 400, 300, 0.5f, &onAxis);
    EXPECT_NEAR(onAxis.x, 0.0, 1e-9);
    EXPECT_NEAR(onAxis.y, 0.0, 1e-9);

    Ray ray;
    camera->pickRay(viewport, 400, 300, &ray);
    EXPECT_NEAR(ray.getDirection().z, -1.0, 1e-9);
    // The ray starts on the near plane, one unit in front of the camera: 10 - 1 = 9.
    EXPECT_NEAR(ray.getOrigin().z, 9.0, 1e-4);

    EXPECT_TRUE(camera->getFrustum().intersects(Vector3(0, 0, 0)));
    // z = 20 is behind the camera, which stands at z = 10 and looks the other way.
    EXPECT_FALSE(camera->getFrustum().intersects(Vector3(0, 0, 20)));
}

TEST_F(CameraFixture, CloneFollowsTheClonedNode)
{
    Node* copy = cameraNode->clone();
    Camera* copiedCamera = copy->getCamera();
    ASSERT_NE(copiedCamera, nullptr);
    EXPECT_NE(copiedCamera, camera);
    EXPECT_EQ(copiedCamera->getNode(), copy);
    EXPECT_EQ(copiedCamera->getFieldOfView(), 60.0f);
    // The cloned node is the sole holder of its camera, so releasing the copy below is enough to
    // free both.
    EXPECT_EQ(copiedCamera->getRefCount(), 1u);
    copy->release();
}
