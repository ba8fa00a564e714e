/* What scripts/measure-x11 times on the X server: every key press (raw, so that it is seen whoever grabbed
 * the key) and every ConfigureNotify of the root's children (the window manager's frames), one line each
 * with the wall-clock time it was read:
 *
 *     1797263140.709770 key 38
 *     1797263140.731402 configure 0x400404
 *
 * "ready" comes once both are selected. Built by the script: cc -O2 x11-watch.c -lxcb -lxcb-xinput */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(void) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "x11-watch: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!xi || !xi->present) {
        fprintf(stderr, "x11-watch: the server has no XInput\n");
        return 1;
    }
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), NULL);
    free(version);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } raw = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    xcb_input_xi_select_events(c, root, 1, &raw.head);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("ready\n");
    fflush(stdout);
    xcb_generic_event_t* e;
    while ((e = xcb_wait_for_event(c))) {
        const double t = now();
        const uint8_t type = e->response_type & 0x7F;
        if (type == XCB_CONFIGURE_NOTIFY) {
            const xcb_configure_notify_event_t* n = (const xcb_configure_notify_event_t*)e;
            printf("%.6f configure 0x%x\n", t, n->window);
        } else if (type == XCB_GE_GENERIC) {
            const xcb_ge_generic_event_t* g = (const xcb_ge_generic_event_t*)e;
            if (g->extension == xi->major_opcode && g->event_type == XCB_INPUT_RAW_KEY_PRESS)
                printf("%.6f key %u\n", t, ((const xcb_input_raw_key_press_event_t*)e)->detail);
        }
        fflush(stdout);
        free(e);
    }
    return 0;
}
