// TEMPORARY: stands in for the group manager until its screen lands in this file; the
// group button leads straight back to a fresh control panel. Replace this file whole.
#include "korvan/Screen.h"

namespace korvan {

Screen group()
{
    return Screen::Control;
}

}  // namespace korvan
