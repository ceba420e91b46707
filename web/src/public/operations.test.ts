import { describe, expect, it } from "vitest";
import * as client from "./index";
import { operations } from "./operations";

// The server's operations as its API description lists them, grouped by
// resource, one group per line. The table must hold exactly these.
const LISTED = `
  GET /acl; PUT /acl; DELETE /acl
  GET /afterbuy/connections; POST /afterbuy/connections; PUT /afterbuy/connections/{connection}; DELETE /afterbuy/connections/{connection}; POST /afterbuy/connections/{connection}/tokens
  GET /ai/status
  GET /archive/messages; GET /archive/messages/{message}/content; GET /archive/messages/{message}/eml; POST /archive/messages/{message}/restore
  GET /auth/company; POST /auth/email-change/confirm; POST /auth/invitation; POST /auth/invitation/accept; POST /auth/login; POST /auth/logout; POST /auth/password-reset; POST /auth/password-reset/confirm; POST /auth/registration/confirm; GET /auth/session; GET /auth/sessions; DELETE /auth/sessions/{session}; GET /auth/totp; POST /auth/totp/enable; POST /auth/totp/setup; POST /auth/totp/verify
  GET /business-calendars; POST /business-calendars; PUT /business-calendars/{calendar}; DELETE /business-calendars/{calendar}
  GET /changes
  GET /companies; PATCH /companies/{company}
  GET /contacts; GET /contacts/{contact}; PATCH /contacts/{contact}; POST /contacts/{contact}/merge
  GET /erasure-requests; POST /erasure-requests
  GET /invitations; POST /invitations; DELETE /invitations/{invitation}
  GET /legal-check-prompts; POST /legal-check-prompts; PUT /legal-check-prompts/{prompt}; DELETE /legal-check-prompts/{prompt}
  GET /legal-checks; POST /legal-checks; GET /legal-checks/{check}
  GET /legal-holds; POST /legal-holds; POST /legal-holds/{hold}/release
  GET /mail-accounts; POST /mail-accounts; POST /mail-accounts/check; POST /mail-accounts/discover; PUT /mail-accounts/{account}/default-group; POST /mail-accounts/{account}/file-tickets; GET /mail-accounts/{account}/history; PUT /mail-accounts/{account}/history; POST /mail-accounts/{account}/history/estimate; GET /mail-accounts/{account}/history/import; PUT /mail-accounts/{account}/history/import; POST /mail-accounts/{account}/history/import/cancel; POST /mail-accounts/{account}/history/import/pause; POST /mail-accounts/{account}/history/import/resume; PUT /mail-accounts/{account}/login; GET /mail-accounts/{account}/signature; PUT /mail-accounts/{account}/signature; DELETE /mail-accounts/{account}/signature; GET /mail-accounts/{account}/signatures; GET /mail-accounts/{account}/sync
  POST /mail-images/addresses
  POST /me/email; GET /me/notification-settings; PUT /me/notification-settings; GET /me/signature; PUT /me/signature; DELETE /me/signature; GET /me/trusted-senders; POST /me/trusted-senders; DELETE /me/trusted-senders/{sender}
  POST /new-mail/attachments; DELETE /new-mail/attachments/{upload}
  GET /notifications; POST /notifications/read; GET /notifications/unread-count
  POST /oauth/authorize
  GET /profiles; POST /profiles; GET /profiles/mine; PUT /profiles/{profile}; DELETE /profiles/{profile}; PUT /profiles/{profile}/users
  POST /registrations; GET /registrations/challenge; POST /registrations/resend
  PUT /reply-template-defaults; GET /reply-templates; POST /reply-templates; PUT /reply-templates/{template}; DELETE /reply-templates/{template}
  GET /rules; POST /rules; PUT /rules/order; PUT /rules/{rule}; DELETE /rules/{rule}; POST /rules/{rule}/dry-run; GET /rules/{rule}/runs
  GET /saved-searches; POST /saved-searches; GET /saved-searches/{search}; DELETE /saved-searches/{search}
  GET /settings/newsletter-senders; POST /settings/newsletter-senders; DELETE /settings/newsletter-senders/{sender}; GET /settings/trash; PUT /settings/trash
  GET /signatures; POST /signatures; PUT /signatures/{signature}; DELETE /signatures/{signature}
  GET /sla-policies; POST /sla-policies; PUT /sla-policies/order; PUT /sla-policies/{policy}; DELETE /sla-policies/{policy}
  GET /subject-exports; POST /subject-exports; GET /subject-exports/{export}/download
  GET /teams; POST /teams; GET /teams/names; PUT /teams/{team}; DELETE /teams/{team}
  GET /tenant/retention; PUT /tenant/retention; GET /tenant/settings; PUT /tenant/settings; GET /tenant/trusted-senders; POST /tenant/trusted-senders; DELETE /tenant/trusted-senders/{sender}
  GET /text-blocks; POST /text-blocks; GET /text-blocks/categories; PUT /text-blocks/{block}; DELETE /text-blocks/{block}
  GET /ticket-filters; POST /ticket-filters; PUT /ticket-filters/{filter}; DELETE /ticket-filters/{filter}; POST /ticket-filters/{filter}/move
  GET /ticket-groups; POST /ticket-groups; DELETE /ticket-groups/{group}; PATCH /ticket-groups/{group}
  GET /ticket-tags
  GET /tickets; POST /tickets/bulk; GET /tickets/counts; POST /tickets/new-mail; GET /tickets/viewing; GET /tickets/{ticket}; DELETE /tickets/{ticket}; PATCH /tickets/{ticket}; GET /tickets/{ticket}/afterbuy-orders; POST /tickets/{ticket}/ai-dictation; POST /tickets/{ticket}/ai-reply; GET /tickets/{ticket}/contacts; GET /tickets/{ticket}/drafts; PUT /tickets/{ticket}/drafts/mine; DELETE /tickets/{ticket}/drafts/mine; GET /tickets/{ticket}/events; POST /tickets/{ticket}/forwards; GET /tickets/{ticket}/messages/{message}/attachments; GET /tickets/{ticket}/messages/{message}/attachments/{attachment}; GET /tickets/{ticket}/messages/{message}/content; POST /tickets/{ticket}/messages/{message}/translation; PUT /tickets/{ticket}/newsletter; GET /tickets/{ticket}/notes; POST /tickets/{ticket}/notes; PUT /tickets/{ticket}/notes/{note}; DELETE /tickets/{ticket}/notes/{note}; POST /tickets/{ticket}/purge; PUT /tickets/{ticket}/read; DELETE /tickets/{ticket}/read; GET /tickets/{ticket}/readers; POST /tickets/{ticket}/replies; POST /tickets/{ticket}/reply-attachments; DELETE /tickets/{ticket}/reply-attachments/{upload}; GET /tickets/{ticket}/reply-templates; POST /tickets/{ticket}/reply-translation; POST /tickets/{ticket}/restore; GET /tickets/{ticket}/shared-files; DELETE /tickets/{ticket}/shared-files/{file}; PUT /tickets/{ticket}/viewing; DELETE /tickets/{ticket}/viewing
  GET /users; POST /users/{user}/disable; POST /users/{user}/enable; PUT /users/{user}/profile; PUT /users/{user}/role
  GET /webhooks; POST /webhooks; PUT /webhooks/{webhook}; DELETE /webhooks/{webhook}; GET /webhooks/{webhook}/deliveries; POST /webhooks/{webhook}/secret
  GET /workspace-items; POST /workspace-items; POST /workspace-items/files; GET /workspace-items/{item}; DELETE /workspace-items/{item}; PATCH /workspace-items/{item}; GET /workspace-items/{item}/file
`;

const NO_BODY = `
  POST /archive/messages/{message}/restore
  POST /legal-holds/{hold}/release
  POST /mail-accounts/{account}/file-tickets
  POST /mail-accounts/{account}/history/import/cancel
  POST /mail-accounts/{account}/history/import/pause
  POST /mail-accounts/{account}/history/import/resume
  POST /tickets/{ticket}/purge
  PUT /tickets/{ticket}/read
  POST /tickets/{ticket}/restore
  PUT /tickets/{ticket}/viewing
  POST /users/{user}/enable
  POST /webhooks/{webhook}/secret
`;

const BYTE_UPLOADS = [
  "POST /new-mail/attachments",
  "POST /tickets/{ticket}/reply-attachments",
  "POST /workspace-items/files",
  "POST /tickets/{ticket}/ai-dictation",
];

const WITH_QUERY = `
  GET /acl
  DELETE /acl
  GET /archive/messages
  GET /archive/messages/{message}/content
  GET /archive/messages/{message}/eml
  GET /auth/company
  GET /changes
  GET /companies
  GET /contacts
  GET /legal-checks
  GET /legal-holds
  POST /new-mail/attachments
  GET /notifications
  GET /rules/{rule}/runs
  GET /saved-searches
  GET /signatures
  GET /text-blocks
  GET /tickets
  GET /tickets/counts
  POST /tickets/{ticket}/ai-dictation
  GET /tickets/{ticket}/events
  GET /tickets/{ticket}/messages/{message}/content
  GET /tickets/{ticket}/notes
  POST /tickets/{ticket}/reply-attachments
  GET /users
  GET /webhooks/{webhook}/deliveries
  GET /workspace-items
  POST /workspace-items/files
`;

const FIXED_NAMES: Record<string, string> = {
  "POST /auth/email-change/confirm": "confirmEmailChange",
  "POST /auth/invitation": "previewInvitation",
  "POST /auth/invitation/accept": "acceptInvitation",
  "POST /auth/login": "login",
  "POST /auth/logout": "logout",
  "POST /auth/password-reset": "requestPasswordReset",
  "POST /auth/password-reset/confirm": "confirmPasswordReset",
  "POST /auth/registration/confirm": "confirmRegistration",
  "DELETE /auth/sessions/{session}": "revokeSession",
  "POST /auth/totp/enable": "enableTotp",
  "POST /auth/totp/setup": "setUpTotp",
  "POST /auth/totp/verify": "verifyTotp",
  "POST /me/email": "requestEmailChange",
  "POST /oauth/authorize": "authorizeDesktop",
  "POST /registrations": "registerCompany",
  "POST /registrations/resend": "resendRegistration",
};

const split = (text: string, separator: string | RegExp) =>
  text
    .split(separator)
    .map((item) => item.trim())
    .filter((item) => item !== "");

const listed = LISTED.trim().split("\n").flatMap((line) => split(line, "; "));
const route = (row: (typeof operations)[number]) => `${row.method} ${row.path}`;
const routes = operations.map(route);

describe("operation table", () => {
  it("holds exactly the listed operations, once each, in the listed order", () => {
    expect(listed).toHaveLength(218);
    expect(new Set(routes).size).toBe(routes.length);
    expect(routes).toEqual(listed);
  });

  it("counts the methods as listed", () => {
    const counts: Record<string, number> = {};
    for (const row of operations) counts[row.method] = (counts[row.method] ?? 0) + 1;
    expect(counts).toEqual({ GET: 77, POST: 71, PUT: 34, PATCH: 5, DELETE: 31 });
  });

  it("gives a JSON body to every POST, PUT and PATCH except the bodiless ones and the byte uploads", () => {
    const noBody = new Set(split(NO_BODY, "\n"));
    expect(noBody.size).toBe(12);
    const uploads = new Set(BYTE_UPLOADS);
    for (const row of operations) {
      const expected =
        row.method === "GET" || row.method === "DELETE" || noBody.has(route(row))
          ? "none"
          : uploads.has(route(row))
            ? "bytes"
            : "json";
      expect([route(row), row.body]).toEqual([route(row), expected]);
    }
  });

  it("marks exactly the listed operations as taking query parameters, and permissions of DELETE /acl as repeated", () => {
    const withQuery = split(WITH_QUERY, "\n");
    expect(withQuery).toHaveLength(28);
    expect(routes.filter((_, index) => operations[index]!.query !== null).sort()).toEqual([...withQuery].sort());
    const repeated = operations.filter((row) => "repeated" in row).map((row) => [route(row), row.repeated]);
    expect(repeated).toEqual([["DELETE /acl", ["permissions"]]]);
  });

  it("carries the 16 fixed names and unique names for all others", () => {
    const fixed = Object.fromEntries(operations.filter((row) => "fixed" in row).map((row) => [route(row), row.name]));
    expect(fixed).toEqual(FIXED_NAMES);
    const names = operations.map((row) => row.name);
    expect(new Set(names).size).toBe(218);
    for (const name of names) expect(name).toMatch(/^[a-z][A-Za-z]*$/);
  });

  it("exports every operation under its name and by its route", () => {
    const exported = client as unknown as Record<string, { row: unknown }>;
    for (const row of operations) {
      expect(exported[row.name]?.row).toBe(row);
      expect(client.endpoint(route(row) as client.OperationRoute)).toBe(exported[row.name]);
    }
  });
});
