/*
 * Checks what scene, light, group and dimmer records hold right after construction, and that light
 * lists share their records. The scene test follows how the constructor fills the list members
 * from the single scene and group ids it is given.
 */
#include "link/ambiance_item.h"
#include "link/dimmer_item.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <gtest/gtest.h>

namespace {

TEST(Records, AmbianceConstructionDerivesTheSceneLists)
{
    // Without scene options the derived lists stay empty, so a plain palette is not mistaken for a
    // bridge scene.
    const AmbianceItem palette(QStringLiteral("Tropical"), 0xe3a5, {ArgbColor(0xFF00FF00)});
    EXPECT_FALSE(palette.custom);
    EXPECT_TRUE(palette.hueSceneIds.isEmpty());
    EXPECT_TRUE(palette.hueGroupIds.empty());
    EXPECT_TRUE(palette.hueSceneLights.empty());

    // A scene without a group still gets its (absent) group entry.
    const AmbianceItem scene(QStringLiteral("Lecture"), 0xe3a5, {},
                             {.hueSceneId = QStringLiteral("abc"),
                              .hueSceneBridgeId = QStringLiteral("001788fffe123456"),
                              .hueSceneLights = {{QStringLiteral("abc"), {QStringLiteral("1")}}}});
    EXPECT_EQ(scene.hueSceneIds, QStringList{QStringLiteral("abc")});
    // The scene and group lists run in parallel, one entry for each scene id. The assertion stops
    // the test before index 0 is read from an empty vector.
    ASSERT_EQ(scene.hueGroupIds.size(), 1u);
    EXPECT_FALSE(scene.hueGroupIds[0].has_value());
    EXPECT_EQ(scene.hueSceneLights.at(QStringLiteral("abc")), QStringList{QStringLiteral("1")});

    // A group without a scene id does not make a scene entry.
    const AmbianceItem groupOnly(QStringLiteral("x"), 0, {}, {.custom = true, .hueGroupId = QStringLiteral("2")});
    EXPECT_TRUE(groupOnly.custom);
    EXPECT_TRUE(groupOnly.hueSceneIds.isEmpty());
    EXPECT_TRUE(groupOnly.hueGroupIds.empty());
}

TEST(Records, RecordsAreSharedAndDefaultsAreTheBridgeDefaults)
{
    auto light = std::make_shared<LightItem>();
    EXPECT_EQ(light->name, QStringLiteral("Lumière Hue"));
    EXPECT_EQ(light->minCt, 153);
    EXPECT_EQ(light->maxCt, 500);
    EXPECT_FALSE(light->bri.has_value());
    // Both lists hold the same pointer, so a change made through one is seen through the other.
    // Code that needs an independent light must copy the record, not the list.
    LightList first{light}, second{light};
    second[0]->on = true;
    EXPECT_TRUE(first[0]->on);

    EXPECT_EQ(GroupItem().name, QStringLiteral("Groupe Hue"));
    EXPECT_EQ(DimmerItem().name, QStringLiteral("Télécommande Hue"));

    const DimmerList samples = hueSampleDimmers();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0]->name, QStringLiteral("Télécommande Salon"));
    EXPECT_EQ(samples[1]->battery, 41);
    EXPECT_EQ(samples[2]->battery, 12);
    EXPECT_FALSE(samples[2]->id.has_value());
}

} // namespace
