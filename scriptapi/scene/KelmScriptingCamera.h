#pragma once
// KelmCamera: the script namespace of the scene's current camera (where it is
// and looks, its reflection handle) and of the key map all cameras share.
struct lua_State;

namespace KelmScripting
{
class KelmAttributeObject;
class KelmObject;

class KelmCamera
{
public:
    /// The current camera's eye and look-at points; zeros without a camera.
    static void GetPosition(float& x, float& y, float& z);
    static void GetLookAtPosition(float& x, float& y, float& z);
    /// The camera follows the object; a character also becomes the current player.
    static void FollowObject(const KelmObject& obj);
    static void FollowObjectByName(const char* name);
    /// Camera modes 2, 3, 5 and 11 of the current auto camera.
    static void FirstPerson(int transition, float distance, float liftup);
    static void ThirdPerson(int transition, float distance, float liftup, float rotation);
    static void Default(int transition, float a, float b);
    static void Fixed(int transition, float x, float y, float z);
    /// The key-map entry of a camera and character key (0 to 11); 0 for other indices.
    static int GetKeyMap(int key);
    /// Sets a key-map entry; other indices change nothing.
    static void SetKeyMap(int key, int virtualKey);
    /// The current camera's reflection handle; an invalid handle without a camera.
    static KelmAttributeObject GetAttributeObject();

    /// Adds the namespace to a scripting state.
    static void RegisterNamespace(lua_State* L);
};

/// Fills the SceneManager slot of the script API (the KelmScene events, then
/// KelmCamera); called once at start-up.
void RegisterSceneScriptApi();
} // namespace KelmScripting
