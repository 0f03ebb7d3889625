#pragma once
// Internal to platform/gdi (and its tests): how small text reaches an image.

namespace detail {

// Whether small text on an image is laid into the pixels directly (the default) or always
// composited through Cairo: the tests compare the two.
void SetDirectMasks(bool on);

}  // namespace detail
