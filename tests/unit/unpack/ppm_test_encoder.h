// The tests make PPM streams with the packer's own encoder.
#pragma once

#include "pack/ppm_encoder.h"

using PpmTestEncoder = PpmEncoder;
