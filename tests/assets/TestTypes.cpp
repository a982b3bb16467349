/*
 * Ties the test component and settings types to the names that JSON content uses for them. Each
 * block hands the builder pairs of a name and a member pointer, through which a document's
 * "fields" reach the object.
 */
#include "TestTypes.h"

namespace kl::test {

KL_REGISTER_TYPE(TestSettings, "TestSettings") {
    b.Field("interval", &TestSettings::interval)
        .Field("key", &TestSettings::key)
        .Field("next", &TestSettings::next);
}

// hitsSeenInAwake is left out on purpose of the fields here, so a value in it comes from the code
// and not from a document.
KL_REGISTER_TYPE(Target, "Target") {
    b.Field("hits", &Target::hits)
        .Field("label", &Target::label)
        .Method("Hit", &Target::Hit)
        .Method("Add", &Target::Add)
        .Method("SetLabel", &Target::SetLabel);
}

// Uses the names "hits" and "Hit" as Target does, but bound to its own members.
KL_REGISTER_TYPE(Boss, "Boss") {
    b.Field("hits", &Boss::hits).Field("rage", &Boss::rage).Method("Hit", &Boss::Hit);
}

// Has fields of many kinds, from plain numbers and vectors to references, lists and events.
KL_REGISTER_TYPE(Everything, "Everything") {
    b.Field("flag", &Everything::flag)
        .Field("count", &Everything::count)
        .Field("coins", &Everything::coins)
        .Field("speed", &Everything::speed)
        .Field("precise", &Everything::precise)
        .Field("text", &Everything::text)
        .Field("v2", &Everything::v2)
        .Field("v3", &Everything::v3)
        .Field("v4", &Everything::v4)
        .Field("rotation", &Everything::rotation)
        .Field("color", &Everything::color)
        .Field("mode", &Everything::mode)
        .Field("object", &Everything::object)
        .Field("target", &Everything::target)
        .Field("outside", &Everything::outside)
        .Field("model", &Everything::model)
        .Field("asset", &Everything::asset)
        .Field("settings", &Everything::settings)
        .Field("numbers", &Everything::numbers)
        .Field("flags", &Everything::flags)
        .Field("objects", &Everything::objects)
        .Field("waypoints", &Everything::waypoints)
        .Field("single", &Everything::single)
        .Field("onFire", &Everything::onFire)
        .Field("onScore", &Everything::onScore);
}

}  // namespace kl::test
