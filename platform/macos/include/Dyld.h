// The dynamic loader's list of loaded images. An image's header is the address it is loaded at;
// its name is its file path.
#pragma once
#include "MacTypes.h"

struct mach_header;

TL_API UInt32 _dyld_image_count(void);
TL_API const struct mach_header* _dyld_get_image_header(UInt32 imageIndex);
TL_API const char* _dyld_get_image_name(UInt32 imageIndex);
// The header of the image that holds the address, or null.
TL_API const struct mach_header* _dyld_get_image_header_containing_address(const void* address);
