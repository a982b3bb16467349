#pragma once
// A tile's picture: a PNG of content (rendered from the product's model) put on the Image beside.

#include <memory>
#include <string>

#include "platform/core/Component.h"

namespace kl {

class Texture2D;

class ProductPicture final : public Behaviour {
public:
    /// Content path of the PNG.
    std::string picture;
    void Awake() override;
    /// The PNG at a content path, shared while anything shows it; null (with a log line) when it
    /// cannot be read.
    static std::shared_ptr<Texture2D> Load(const std::string& picture);
    /// Starts reading the PNG on the loader's worker, for a Load soon after: that Load then only
    /// takes the pixels (or waits for the rest of the read) instead of reading the file itself.
    static void Prefetch(const std::string& picture);
};

}  // namespace kl
