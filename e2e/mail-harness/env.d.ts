// Asset and style imports as the web project's Vite types them.
/// <reference path="../../web/node_modules/vite/client.d.ts" />
