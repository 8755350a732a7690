include_guard(GLOBAL)
# Bullet in single precision (never the -float64 libraries). Debian's config
# file gives its folders relative to its root, so they are made absolute here.
find_package(Bullet REQUIRED)
add_library(KelmBullet INTERFACE)
target_include_directories(KelmBullet SYSTEM INTERFACE ${BULLET_ROOT_DIR}/${BULLET_INCLUDE_DIRS})
target_link_libraries(KelmBullet INTERFACE ${BULLET_LIBRARIES})
