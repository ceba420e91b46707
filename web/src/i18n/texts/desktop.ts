import { defineGroup } from "../define";

// The example host name is also the placeholder of the server field on the desktop sign-in page.
export default defineGroup("desktop", {
  en: {
    "signIn.title": "Connect to Brindlecast",
    "signIn.subtitle":
      "Enter your company's server address. You sign in in the browser — the app never stores your password.",
    "signIn.server": "Server address",
    "signIn.serverHint": "The same address you use to open Brindlecast in the browser.",
    "signIn.submit": "Sign in with browser",
    "signIn.waitingTitle": "Finish signing in in the browser",
    "signIn.waiting": "Sign in and click “Allow” — the app continues on its own.",
    "signIn.note": "Access tokens are kept in the system keychain and never leave this device.",
    "error.invalid_server": "Enter a server address, for example support.example.com.",
    "error.denied": "Access was not allowed. To sign in, click “Allow” on the page in the browser.",
    "error.timed_out": "Signing in was not completed in time. Please try again.",
    "error.browser": "The browser could not be opened. Check the default browser in your system settings.",
    "error.network": "The server is not responding. Check the address and your connection.",
    "error.invalid_grant": "The server did not confirm the sign-in. Please start again.",
    "error.internal": "Something went wrong. Please try again.",
  },
  ru: {
    "signIn.title": "Подключение к Brindlecast",
    "signIn.subtitle":
      "Введите адрес сервера вашей компании. Вход выполняется в браузере — приложение никогда не хранит ваш пароль.",
    "signIn.server": "Адрес сервера",
    "signIn.serverHint": "Тот же адрес, по которому вы открываете Brindlecast в браузере.",
    "signIn.submit": "Войти через браузер",
    "signIn.waitingTitle": "Завершите вход в браузере",
    "signIn.waiting": "Войдите и нажмите «Разрешить» — приложение продолжит работу само.",
    "signIn.note": "Токены доступа хранятся в защищённом хранилище системы и не покидают это устройство.",
    "error.invalid_server": "Введите адрес сервера, например support.example.com.",
    "error.denied": "Доступ не разрешён. Чтобы войти, нажмите «Разрешить» на странице в браузере.",
    "error.timed_out": "Вход не был завершён вовремя. Попробуйте ещё раз.",
    "error.browser": "Не удалось открыть браузер. Проверьте браузер по умолчанию в настройках системы.",
    "error.network": "Сервер не отвечает. Проверьте адрес и подключение к сети.",
    "error.invalid_grant": "Сервер не подтвердил вход. Начните заново.",
    "error.internal": "Что-то пошло не так. Попробуйте ещё раз.",
  },
  de: {
    "signIn.title": "Mit Brindlecast verbinden",
    "signIn.subtitle":
      "Geben Sie die Serveradresse Ihres Unternehmens ein. Sie melden sich im Browser an – die App speichert Ihr Passwort nie.",
    "signIn.server": "Serveradresse",
    "signIn.serverHint": "Dieselbe Adresse, unter der Sie Brindlecast im Browser öffnen.",
    "signIn.submit": "Im Browser anmelden",
    "signIn.waitingTitle": "Schließen Sie die Anmeldung im Browser ab",
    "signIn.waiting": "Melden Sie sich an und klicken Sie auf „Erlauben“ – die App macht dann von selbst weiter.",
    "signIn.note": "Zugriffstoken liegen im sicheren Speicher des Systems und verlassen dieses Gerät nie.",
    "error.invalid_server": "Geben Sie eine Serveradresse ein, zum Beispiel support.example.com.",
    "error.denied": "Der Zugriff wurde nicht erlaubt. Klicken Sie zum Anmelden auf der Seite im Browser auf „Erlauben“.",
    "error.timed_out": "Die Anmeldung wurde nicht rechtzeitig abgeschlossen. Bitte versuchen Sie es erneut.",
    "error.browser":
      "Der Browser konnte nicht geöffnet werden. Prüfen Sie den Standardbrowser in den Systemeinstellungen.",
    "error.network": "Der Server antwortet nicht. Prüfen Sie die Adresse und Ihre Verbindung.",
    "error.invalid_grant": "Der Server hat die Anmeldung nicht bestätigt. Bitte beginnen Sie von vorn.",
    "error.internal": "Etwas ist schiefgelaufen. Bitte versuchen Sie es erneut.",
  },
});
