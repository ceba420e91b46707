// The navigation of the signed-in screens: logo, section links and the user menu.

import { Link, useLocation, useNavigate } from "@tanstack/react-router";
import { BookOpen, ChevronDown, Inbox, Scale, Settings, Users, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { NotificationBell } from "@/inbox/notifications/bell";
import { useSignOut, useSiteCompany, type SessionUser } from "@/start/session";
import { Logo, Spinner, cn } from "@/ui";
import { useArbiscanAvailability } from "./arbiscan";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "./menu";
import { useMediaQuery, wideQuery } from "./media";
import { useRights, type Rights } from "./rights";
import { firstSettingsEntry, type SettingsPath } from "./settings-menu";
import { userMenuInitials } from "./users";

export interface AppNavigationProps {
  user: SessionUser;
  onSignedOut: () => Promise<void> | void;
}

interface Section {
  to: "/contacts" | "/workspace" | "/legal-check" | SettingsPath;
  label: string;
  icon: LucideIcon;
  /** Whether the current path belongs to this section. */
  current: (path: string) => boolean;
}

const under = (base: string) => (path: string) => path === base || path.startsWith(`${base}/`);

const linkClasses = cn(
  "flex items-center gap-2 rounded-lg px-2.5 py-1.5 text-sm font-medium text-muted-foreground outline-none",
  "hover:bg-muted hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50",
  "lg:w-16 lg:flex-col lg:gap-1 lg:px-1 lg:py-2 lg:text-[0.7rem] lg:leading-tight",
  "aria-[current=page]:bg-accent aria-[current=page]:text-accent-foreground",
);

function SectionContent({ icon: Icon, label }: { icon: LucideIcon; label: string }) {
  return (
    <>
      <Icon aria-hidden className="size-4 shrink-0 lg:size-5" />
      {/* The rail is narrow: its labels wrap, and break inside a long word rather than being cut. */}
      <span className="truncate lg:max-w-full lg:text-center lg:break-words lg:hyphens-auto lg:whitespace-normal">{label}</span>
    </>
  );
}

/** "/" is current only on the inbox itself. */
function TicketsLink() {
  const { t } = useTranslation();
  const path = useLocation().pathname;
  return (
    <li>
      <Link
        to="/"
        search={{ view: "all" }}
        activeOptions={{ exact: true, includeSearch: false }}
        aria-current={path === "/" ? "page" : undefined}
        className={linkClasses}
      >
        <SectionContent icon={Inbox} label={t("nav.tickets")} />
      </Link>
    </li>
  );
}

/** Where the Settings link leads: the mailboxes for those who may edit them, else the first page the person may open. */
export function settingsLinkOf(rights: Rights, role: string): SettingsPath | undefined {
  return rights.holds("mailboxes.edit") ? "/settings/mailboxes" : firstSettingsEntry(rights, role);
}

function SectionLink({ section }: { section: Section }) {
  const current = section.current(useLocation().pathname);
  return (
    <li>
      <Link to={section.to} activeOptions={{ includeSearch: false }} aria-current={current ? "page" : undefined} className={linkClasses}>
        <SectionContent icon={section.icon} label={section.label} />
      </Link>
    </li>
  );
}

function UserMenu({ user, onSignedOut }: AppNavigationProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const wide = useMediaQuery(wideQuery);
  const company = useSiteCompany({ signedIn: true });
  const signOut = useSignOut(onSignedOut);
  const signingOut = signOut.isPending;
  const roleText = t(`role.${user.role}`);

  return (
    <MenuRoot>
      <MenuTrigger
        aria-label={t("nav.userMenu", { name: user.name })}
        disabled={signingOut}
        className={cn(
          "flex items-center gap-2 rounded-lg p-1 text-start outline-none hover:bg-muted data-popup-open:bg-muted",
          "focus-visible:ring-[3px] focus-visible:ring-ring/50 disabled:opacity-60",
        )}
      >
        <span
          aria-hidden
          className="flex size-8 shrink-0 items-center justify-center rounded-full bg-primary text-xs font-semibold text-primary-foreground"
        >
          {userMenuInitials(user.name)}
        </span>
        <span className="hidden min-w-0 flex-col sm:flex lg:hidden">
          <span className="truncate text-sm font-medium">{user.name}</span>
          <span className="truncate text-xs text-muted-foreground">{roleText}</span>
        </span>
        {signingOut ? (
          <Spinner className="text-muted-foreground lg:hidden" />
        ) : (
          <ChevronDown aria-hidden className="size-4 text-muted-foreground lg:hidden" />
        )}
      </MenuTrigger>
      <MenuContent side={wide ? "inline-end" : "bottom"} align="end">
        <div className="grid gap-0.5 px-2 py-1.5 text-sm">
          <span className="font-medium">{user.name}</span>
          <span className="text-muted-foreground">{user.email}</span>
          <span className="text-muted-foreground">{roleText}</span>
          {company?.name && <span className="text-muted-foreground">{t("nav.company", { name: company.name })}</span>}
        </div>
        <MenuSeparator />
        <MenuItem onClick={() => void navigate({ to: "/account" })}>{t("nav.account")}</MenuItem>
        <MenuItem disabled={signingOut} onClick={() => signOut.mutate()}>
          {t("home.signOut")}
        </MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}

export function AppNavigation({ user, onSignedOut }: AppNavigationProps) {
  const { t } = useTranslation();
  const rights = useRights(user.role);
  const arbiscan = useArbiscanAvailability(user.role);
  const settings = settingsLinkOf(rights, user.role);

  const sections: Section[] = [
    { to: "/contacts", label: t("nav.contacts"), icon: Users, current: under("/contacts") },
    { to: "/workspace", label: t("nav.workspace"), icon: BookOpen, current: under("/workspace") },
  ];
  if (arbiscan === "allowed") sections.push({ to: "/legal-check", label: "Arbiscan", icon: Scale, current: under("/legal-check") });
  if (settings !== undefined) sections.push({ to: settings, label: t("nav.settings"), icon: Settings, current: under("/settings") });

  return (
    <header
      className={cn(
        "flex shrink-0 items-center gap-3 border-b bg-background px-3 py-2",
        // Above the content column, so that the notifications panel opening beside the rail stays on top.
        "lg:sticky lg:top-0 lg:z-20 lg:h-screen lg:w-20 lg:flex-col lg:border-e lg:border-b-0 lg:px-2 lg:py-3",
      )}
    >
      <Link to="/" search={{ view: "all" }} aria-label={t("app.name")} className="shrink-0 rounded-lg outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50">
        <Logo withName={false} className="hidden lg:inline-flex" />
        <Logo className="lg:hidden" />
      </Link>
      <nav aria-label={t("nav.label")} className="min-w-0 flex-1 overflow-x-auto lg:overflow-x-visible">
        <ul className="flex items-center gap-1 lg:flex-col lg:gap-2">
          <TicketsLink />
          {sections.map((section) => (
            <SectionLink key={section.to} section={section} />
          ))}
        </ul>
      </nav>
      <NotificationBell />
      <UserMenu user={user} onSignedOut={onSignedOut} />
    </header>
  );
}
