#include "korvan/startup.h"

#include "korvan/Screen.h"
#include "korvan/protocol.h"
#include "mouse.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace korvan {

void exitPath()
{
    closegraph();
    programExit(0);
}

int runProgram(const ProgramConfig&)
{
    try {
        initgraph(VGA, VGAHI, "");
        initmouse();
        resetPort();
        exitPath();  // the login dialog and the screens follow here
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

}  // namespace korvan
