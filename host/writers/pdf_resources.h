// The files compiled into wp4conv for its PDF (resources/, each with its licence beside it):
// the fonts it draws with and the colour profile its pages are printed in.
#ifndef WP4CONV_PDF_RESOURCES_H
#define WP4CONV_PDF_RESOURCES_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace wp4conv::resources {

extern const unsigned char kLiberationMonoRegular[];
extern const size_t kLiberationMonoRegular_size;
extern const unsigned char kLiberationMonoBold[];
extern const size_t kLiberationMonoBold_size;
extern const unsigned char kSrgbProfile[];
extern const size_t kSrgbProfile_size;

inline std::span<const uint8_t> LiberationMonoRegular() {
  return {kLiberationMonoRegular, kLiberationMonoRegular_size};
}
inline std::span<const uint8_t> LiberationMonoBold() {
  return {kLiberationMonoBold, kLiberationMonoBold_size};
}
// sRGB IEC61966-2.1, ICC version 2.
inline std::span<const uint8_t> SrgbProfile() { return {kSrgbProfile, kSrgbProfile_size}; }

}  // namespace wp4conv::resources

#endif
