/*
 * Exports the two C entry points a host loads from the plugin and forwards both to the FFGL
 * dispatcher.
 */
#include "plugin/ffgl/Dispatcher.h"

extern "C" {
FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, void* instanceID) {
  return ffgl::Dispatch(functionCode, inputValue, instanceID);
}

FF_EXPORT void SetLogCallback(FFLogCallback callback) {
  ffgl::SetLogCallback(callback);
}
}
