import { defineGroup } from "../define";

export default defineGroup("emailChange", {
  en: {
    title: "Sign-in address",
    description: "The address you sign in to Brindlecast with.",
    open: "Change address",
    new: "New address",
    password: "Current password",
    submit: "Send the link",
    sent: "The link is on its way to {email}.",
    sentNext:
      "The address changes once you open the link in that email; it works for an hour. Until then, sign in with your current address. We also notified your current address.",
    "confirm.title": "New sign-in address",
    "confirm.text":
      "Once confirmed, every device is signed out — sign in again with the new address. Your password stays the same.",
    "confirm.submit": "Confirm address",
    "done.title": "Address changed",
    "done.text": "You now sign in as {email}. Your password and two-factor protection stay the same.",
    "done.signIn": "Sign in",
    "done.totp":
      "If you sign in with a code from an authenticator app (Google Authenticator or the like): its entry still shows your old address, and its codes still work. To see the new address there, rename the entry yourself — nothing needs setting up again.",
    "invalid.title": "The link does not work",
    "invalid.next": "Ask for the change again in your account — a new link will follow.",
    "invalid.again": "Ask again",
  },
  ru: {
    title: "Адрес для входа",
    description: "Адрес, с которым вы входите в Brindlecast.",
    open: "Изменить адрес",
    new: "Новый адрес",
    password: "Текущий пароль",
    submit: "Отправить ссылку",
    sent: "Ссылка отправлена на {email}.",
    sentNext:
      "Адрес изменится, когда вы откроете ссылку из этого письма; она действует час. До тех пор входите с текущим адресом. Мы также сообщили об изменении на ваш текущий адрес.",
    "confirm.title": "Новый адрес для входа",
    "confirm.text":
      "После подтверждения вы выйдете из системы на всех устройствах — войдите снова с новым адресом. Пароль останется прежним.",
    "confirm.submit": "Подтвердить адрес",
    "done.title": "Адрес изменён",
    "done.text": "Теперь вы входите как {email}. Пароль и двухфакторная защита остались прежними.",
    "done.signIn": "Войти",
    "done.totp":
      "Если вы входите с кодом из приложения-аутентификатора (Google Authenticator и т. п.): запись в нём по-прежнему показывает старый адрес, но коды продолжают работать. Чтобы видеть там новый адрес, переименуйте запись сами — заново ничего настраивать не нужно.",
    "invalid.title": "Ссылка не работает",
    "invalid.next": "Запросите изменение ещё раз в своей учётной записи — придёт новая ссылка.",
    "invalid.again": "Запросить снова",
  },
  de: {
    title: "Anmeldeadresse",
    description: "Die Adresse, mit der Sie sich bei Brindlecast anmelden.",
    open: "Adresse ändern",
    new: "Neue Adresse",
    password: "Aktuelles Passwort",
    submit: "Link senden",
    sent: "Der Link ist unterwegs an {email}.",
    sentNext:
      "Die Adresse ändert sich, sobald Sie den Link in dieser E-Mail öffnen; er ist eine Stunde gültig. Bis dahin melden Sie sich mit Ihrer aktuellen Adresse an. Wir haben auch Ihre aktuelle Adresse benachrichtigt.",
    "confirm.title": "Neue Anmeldeadresse",
    "confirm.text":
      "Nach der Bestätigung werden alle Geräte abgemeldet — melden Sie sich mit der neuen Adresse wieder an. Ihr Passwort bleibt gleich.",
    "confirm.submit": "Adresse bestätigen",
    "done.title": "Adresse geändert",
    "done.text": "Sie melden sich jetzt als {email} an. Ihr Passwort und Ihr Zwei-Faktor-Schutz bleiben gleich.",
    "done.signIn": "Anmelden",
    "done.totp":
      "Wenn Sie sich mit einem Code aus einer Authenticator-App (Google Authenticator oder ähnlich) anmelden: Der Eintrag dort zeigt weiter Ihre alte Adresse, und seine Codes funktionieren weiter. Um dort die neue Adresse zu sehen, benennen Sie den Eintrag selbst um — neu einrichten müssen Sie nichts.",
    "invalid.title": "Der Link funktioniert nicht",
    "invalid.next": "Fordern Sie die Änderung in Ihrem Konto erneut an — ein neuer Link folgt.",
    "invalid.again": "Erneut anfordern",
  },
});
