// TVGridMode is a plain enumeration; this file keeps one source per component.
#include "ui/selection/tv_grid_mode.hpp"
