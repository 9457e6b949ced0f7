/* The pet's web view as the program sets it up: the environment its web processes inherit and the
 * settings of the view. The app benchmark's bare web view (bench/app/tools/anchor_webkit.c) is set up
 * with the same, so that the two are measured on equal terms; hence C. */
#pragma once

#include <string.h>
#include <webkit2/webkit2.h>

/* Before the first web process starts; a value the user has set is left alone. */
static inline void pelu_set_web_process_environment(void) {
  /* Painting a page this small on the CPU and compositing it on the GPU keeps the idle pet at under
   * half the CPU time of painting through GL. */
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  /* Where GL itself runs on the CPU (Mesa's llvmpipe), one thread composites a window this small
   * sooner than waking a thread per core for every frame; GPU drivers ignore it. */
  g_setenv("LP_NUM_THREADS", "0", FALSE);
  /* WebKit's own allocator sweeps its caches several times a second, which for a page that sits still
   * is most of what its web process does: the system's allocator halves the idle web process's CPU at
   * the same memory. Its heap hardening guards against hostile pages; these show the program's own
   * page, which decodes no picture (the host draws the character). */
  g_setenv("Malloc", "1", FALSE);
}

static inline void pelu_set_web_view_settings(WebKitSettings* settings) {
  /* Without acceleration this WebKit paints each update over the old pixels of a transparent view, so
   * translucent edges and shadows pile up: the panel's shadow darkens with every hover and list opened
   * (and a character drawn below the view would be painted over). The accelerated path clears them. */
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  /* A scroller on a layer of its own, clipped to its rounded corners, is composited anew at every
   * change of the page; scrolled by the page's own thread, the panel is part of the page's layer.
   * Features are named by identifier and differ between WebKit versions; one this WebKit lacks is
   * left out. */
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (strcmp(webkit_feature_get_identifier(feature), "AsyncOverflowScrolling") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}
