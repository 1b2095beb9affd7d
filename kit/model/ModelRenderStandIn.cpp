/*
 * Defines the model renderer's module descriptor, which has no initialiser of its own and lists
 * the open and close functions of five modules it depends on.
 */
#include "kit/model/ModelRenderStandIn.h"

#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Math3D.h"

DEFINE_MODULE(ModelRenderModule, {Module_NoInit, Noop}, {Graph2DModule_Open, Graph2DModule_Close},
              {DrawListModule_Open, DrawListModule_Close}, {FixMathModule_Open, FixMathModule_Close},
              {Math3DModule_Open, Math3DModule_Close}, {CatchModule_Open, CatchModule_Close})
