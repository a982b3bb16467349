// Shop pictures read ahead on the loader's worker give what a read on the spot gives.

#include <gtest/gtest.h>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPath.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Texture.h"
#include "shop/ProductPicture.h"

namespace kl {
namespace {

class ProductPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The content root is shared by the whole process, so the old one is kept here and put
        // back in TearDown; otherwise later tests would read from this folder.
        previousRoot_ = Content::Root();
        Content::SetRoot(std::filesystem::path(KARTLINE_SOURCE_DIR) / "content");
        // The result is dropped: the call is there so that the asset system is in place before the
        // first Prefetch.
        engine.GetSystem<AssetSystem>();
    }
    void TearDown() override { Content::SetRoot(previousRoot_); }
    Engine engine;
    std::filesystem::path previousRoot_;
};

TEST_F(ProductPictureTest, ReadAheadGivesThePictureAReadOnTheSpotGives) {
    const std::string picture = "prefabs/shop/pictures/cart_21.png";
    std::string error;
    // The direct read is the reference for the size, name and pixels of the picture read ahead.
    const auto direct = Texture2D::LoadPng((Content::Root() / picture).string(), error);
    ASSERT_TRUE(direct) << error;

    ProductPicture::Prefetch(picture);
    ProductPicture::Prefetch(picture);  // asked twice: read once
    const auto ahead = ProductPicture::Load(picture);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->Width(), direct->Width());
    EXPECT_EQ(ahead->Height(), direct->Height());
    EXPECT_EQ(ahead->name, direct->name);
    EXPECT_TRUE(ahead->Pixels() == direct->Pixels());
    // Compares pointers, not contents: while ahead is held, a second Load returns the same
    // texture.
    EXPECT_EQ(ProductPicture::Load(picture), ahead) << "shared while it is shown";
}

TEST_F(ProductPictureTest, AMissingPictureReadAheadIsReportedWhenLoaded) {
    LogCapture log;
    // Prefetch has no result, so the failure surfaces at Load, as a null picture and a log line
    // naming the path.
    ProductPicture::Prefetch("prefabs/shop/pictures/none.png");
    EXPECT_EQ(ProductPicture::Load("prefabs/shop/pictures/none.png"), nullptr);
    EXPECT_TRUE(log.Contains("Shop picture 'prefabs/shop/pictures/none.png' not shown"));
}

// A 2 by 2 picture needs 2 * 2 * 4 = 16 bytes, so 15 are refused. An empty size is refused
// although its byte count fits, and so is a picture that carries an error text despite having all
// 16 bytes.
TEST(DecodedPicture, PixelsThatDoNotMatchTheSizeMakeNoTexture) {
    std::string error;
    EXPECT_TRUE(Texture2D::FromDecoded({2, 2, std::vector<uint8_t>(16, 7), "ok.png", ""}, error));
    for (DecodedPicture bad :
         {DecodedPicture{2, 2, std::vector<uint8_t>(15, 7), "short.png", ""},
          DecodedPicture{0, 0, {}, "empty.png", ""},
          DecodedPicture{2, 2, std::vector<uint8_t>(16, 7), "x.png", "x.png: unreadable"}}) {
        // Cleared each time, so every refusal has to write its own message.
        error.clear();
        EXPECT_EQ(Texture2D::FromDecoded(bad, error), nullptr) << bad.name;
        EXPECT_FALSE(error.empty()) << bad.name;
    }
}

}  // namespace
}  // namespace kl
