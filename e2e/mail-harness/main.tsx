// A page that shows one fixture message of the fake server through the message view, signed in by
// the browser's session cookie, under the application's policy. The address names the message
// (?message=hostile); without one the page shows nothing but offers the view's pure functions to
// the tests as `window.mail`, so that their tables run in the real browser engine.
import { QueryClientProvider } from "@tanstack/react-query";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setCsrfToken, setUpApiClient } from "@/api";
import { Toaster } from "@/app-shell/toaster";
import { initTexts } from "@/i18n";
import * as mail from "@/message";
import { decideLinkClick } from "@/message/html-view";
import { fitFrame } from "@/message/use-frame-height";
import { fileErrorKey } from "@/message/attachments-view";
import { contentQueryOptions, MessageBody, retryContent } from "@/message/message-body";
import { domainOf, frameHeight, imagePreviewSize, pdfPageScale } from "@/message/rules";
import { createQueryClient } from "@/start/query-client";
import { FIXTURE_MESSAGES, fixtureSummary, MAIL_FIXTURE_TICKET } from "../fake-server/src/mail-fixtures";
import "./harness.css";

Object.assign(window, {
  mail: { ...mail, decideLinkClick, fitFrame, fileErrorKey, contentQueryOptions, retryContent, domainOf, frameHeight, imagePreviewSize, pdfPageScale },
});

async function start() {
  setUpApiClient();
  await initTexts("en");
  const session = await fetch("/api/v1/auth/session", { credentials: "include" });
  if (session.ok) setCsrfToken(((await session.json()) as { csrf_token?: string }).csrf_token);
  const id = new URLSearchParams(location.search).get("message");
  const message = FIXTURE_MESSAGES.find((m) => m.id === id);
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <QueryClientProvider client={createQueryClient()}>
        <main className="mx-auto grid max-w-3xl gap-4 p-6">
          <h1 className="text-xl font-semibold">Message view harness</h1>
          {message && <MessageBody ticket={MAIL_FIXTURE_TICKET} message={fixtureSummary(message)} />}
        </main>
        <Toaster />
      </QueryClientProvider>
    </StrictMode>,
  );
  document.body.dataset.ready = "true";
}

void start();
