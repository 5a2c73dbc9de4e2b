// The bundle's resources: the about box's layout.
#include "platform/resources.h"

#include "frame/globals.h"
#include "vexel/version.h"

namespace vexel {

const BundleResource kBundleResources[] = {
    {FourChars("Tsra"), 16000,
     "About vexel\n"
     "vexel " VEXEL_VERSION "\n"
     "Vector acceleration for the host's blending, filtering, memory, painting,\n"
     "resampling and selection routines.\n"
     "Click, or press Return to close."},
    {0, 0, nullptr},
};

}  // namespace vexel
