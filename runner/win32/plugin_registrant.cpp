/*
 * Registers the URL opener without naming an opener, so addresses go to OpenUrlWithPlatform.
 */
#include "plugin_registrant.h"

#include "url_opener_plugin.h"

void RegisterNativePlugins(Engine *engine)
{
    UrlOpenerPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(kUrlOpenerPluginName));
}
